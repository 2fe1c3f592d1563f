// Serves the stand-in service with demo data on 127.0.0.1:8080 until interrupted, so that the
// application can run against http://localhost:8080/api/v1 without the real service.
#include "standin/StandinService.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace outlayer::standin;
    StandinService::Options options;
    options.port = 8080;
    std::string apiKey = "ol_demo_key";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            options.port = std::atoi(argv[++i]);
        } else if (argument == "--api-key" && i + 1 < argc) {
            apiKey = argv[++i];
        } else {
            std::cerr << "usage: outlayer-standin [--port N] [--api-key KEY]\n";
            return 2;
        }
    }
    options.account = demoAccount(apiKey);

    // Blocked before the server's threads start, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        StandinService service(std::move(options));
        std::cout << "stand-in service at " << service.baseURL() << ", demo API key " << apiKey << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::cerr << "outlayer-standin: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
