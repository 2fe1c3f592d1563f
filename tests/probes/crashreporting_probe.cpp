// Starts crash reporting the way the application does, from a build key, on a report folder of the
// test's own; records the launch, and then ends the way the test asks:
//   crashreporting_probe segv FOLDER DSN    an invalid memory access
//   crashreporting_probe throw FOLDER DSN   an exception that nothing catches, holding a planted key
#include "OutlayerKit/crashreport/EnvelopeCrashReportClient.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "../OutlayerKit/diagnostics/CrashReportingProbe.h"
#include "../support/LoopbackCrashReportClient.h"

namespace probe = outlayer::test::crashreportingprobe;

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "segv" && mode != "throw") {
        std::fprintf(stderr, "usage: crashreporting_probe segv|throw FOLDER DSN\n");
        return 2;
    }
    outlayer::EnvelopeCrashReportClient::Configuration configuration;
    configuration.reportsDirectory = argv[2];
    static outlayer::EnvelopeCrashReportClient client(configuration);
    static outlayer::test::LoopbackCrashReportClient loopback(client);
    outlayer::detail::setCrashReportClientForTesting(&loopback);

    outlayer::startCrashReporting(outlayer::InfoPlist({{"CFBundleIdentifier", "ol.outlayer.menubar"},
                                                       {"CFBundleShortVersionString", probe::shortVersion},
                                                       {"CFBundleVersion", probe::buildNumber},
                                                       {std::string(outlayer::InfoPlist::crashReportKeyEntry), argv[3]}}));
    outlayer::recordLifecycleEvent(outlayer::AppLogEvent::launch());
    client.flush(std::chrono::seconds(30));

    if (mode == "segv") {
        volatile std::uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    } else {
        throw std::runtime_error(std::string("saving the key ") + probe::plantedSecret + " failed");
    }
    std::fprintf(stderr, "crashreporting_probe: still running after %s\n", mode.c_str());
    return 1;
}
