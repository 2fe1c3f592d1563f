// Starts the crash-report client on a report folder, sets the tag "app_version", leaves a
// breadcrumb, and then ends the way the test asks:
//   crashreport_probe segv FOLDER DSN     an invalid memory access
//   crashreport_probe throw FOLDER DSN    an exception that nothing catches
//   crashreport_probe throw-unhooked FOLDER DSN   the same, without a before-send hook
//   crashreport_probe killed FOLDER DSN   SIGKILL while its first report is being sent
// Its before-send hook replaces the planted secret wherever an exception's text holds it.
#include "OutlayerKit/crashreport/EnvelopeCrashReportClient.h"

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "../OutlayerKit/crashreport/CrashReportProbe.h"

namespace {

namespace probe = outlayer::test::crashprobe;

// Ends the process at the moment the client starts to send.
class KillingTransport final : public outlayer::HTTPTransport {
public:
    outlayer::HTTPResult send(const outlayer::HTTPRequest&, std::stop_token) const override {
        ::raise(SIGKILL);
        return {};
    }
};

outlayer::CrashReportEvent scrubbed(outlayer::CrashReportEvent event) {
    for (auto& exception : event.exceptions) {
        if (!exception.value) {
            continue;
        }
        for (std::size_t at; (at = exception.value->find(probe::plantedSecret)) != std::string::npos;) {
            exception.value->replace(at, std::string(probe::plantedSecret).size(), probe::replacement);
        }
    }
    return event;
}

[[noreturn]] void touchInvalidMemory() {
    volatile std::uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: crashreport_probe segv|throw|throw-unhooked|killed FOLDER DSN\n");
        return 2;
    }
    const std::string mode = argv[1];
    outlayer::EnvelopeCrashReportClient::Configuration configuration;
    configuration.reportsDirectory = argv[2];
    if (mode == "killed") {
        configuration.transport = std::make_shared<KillingTransport>();
    }
    outlayer::EnvelopeCrashReportClient client(configuration);
    client.start([&](outlayer::CrashReportOptions& options) {
        options.dsn = argv[3];
        options.allowLoopbackHTTP = true;
        options.crashHandler = true;
        options.uncaughtExceptions = true;
        if (mode != "throw-unhooked") {
            options.beforeSend = scrubbed;
        }
    });
    client.configureScope([](outlayer::CrashReportScope& scope) { scope.setTag("app_version", probe::appVersion); });
    outlayer::CrashReportBreadcrumb breadcrumb;
    breadcrumb.category = "lifecycle";
    breadcrumb.message = probe::breadcrumbMessage;
    client.addBreadcrumb(breadcrumb);
    client.flush(std::chrono::seconds(30));

    if (mode == "segv") {
        touchInvalidMemory();
    } else if (mode == "throw" || mode == "throw-unhooked") {
        throw std::runtime_error(std::string("request failed with ") + probe::plantedSecret);
    } else if (mode == "killed") {
        outlayer::CrashReportEvent event;
        event.message = "reported by a process that is killed while sending";
        client.captureEvent(event);
        client.flush(std::chrono::minutes(10));
    }
    std::fprintf(stderr, "crashreport_probe: still running after %s\n", mode.c_str());
    return 1;
}
