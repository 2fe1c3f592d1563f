// Serves the demo account on 127.0.0.1 (port 8080 unless told otherwise) until interrupted, so that
// the application can run against http://localhost:8080/api/v1 without the real service. At start it
// prints the base URL, the API key and the vault password, one NAME=value line each.
#include "standin/DemoStandin.h"

#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <string>
#include <variant>
#include <vector>

int main(int argc, char** argv) {
    using namespace outlayer::standin;
    auto parsed = parseDemoArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        std::cerr << "outlayer-standin: " << *problem << "\n"
                  << "usage: outlayer-standin [--port N] [--api-key KEY] [--vault-password PW] [--latency-ms N]\n";
        return 2;
    }

    // Blocked before the server's threads start, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        DemoStandin demo(std::get<DemoStandin::Options>(std::move(parsed)));
        std::cout << demo.announcement() << std::flush;
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::cerr << "outlayer-standin: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
