#pragma once

#include "OutlayerKit/crashreport/CrashReportBreadcrumb.h"
#include "OutlayerKit/crashreport/CrashReportLevel.h"
#include "OutlayerKit/crashreport/CrashReportStackTrace.h"
#include "OutlayerKit/crashreport/CrashReportValue.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// An exception or a fatal signal as an event reports it.
struct CrashReportException {
    std::string type;
    // Free text (an exception's message): it passes the before-send hook like every other text.
    std::optional<std::string> value;
    // How the client caught it: "terminate" for an uncaught exception, "signalhandler" for a fatal
    // signal; nothing for an exception the application reports itself.
    std::optional<std::string> mechanism;
    bool handled = true;
    std::optional<int> signalNumber;
    std::optional<CrashReportStackTrace> stackTrace;

    friend bool operator==(const CrashReportException&, const CrashReportException&) = default;
};

// One report: a captured error, an uncaught exception or a crash.
struct CrashReportEvent {
    // 32 lower-case hexadecimal digits; the client makes one when empty.
    std::string eventID;
    // The client sets the capture time when empty.
    std::optional<std::chrono::system_clock::time_point> timestamp;
    CrashReportLevel level = CrashReportLevel::error;
    // The formatted message text.
    std::optional<std::string> message;
    std::vector<CrashReportException> exceptions;
    std::map<std::string, std::string> tags;
    CrashReportValue::Map extra;
    std::vector<CrashReportBreadcrumb> breadcrumbs;
    std::map<std::string, CrashReportValue::Map> contexts;
    std::optional<CrashReportValue::Map> user;
    std::optional<CrashReportValue::Map> request;
    // Empty: the service groups by its own rules.
    std::vector<std::string> fingerprint;
    // The capturing thread's stack, when the client attaches stack traces.
    std::optional<CrashReportStackTrace> stackTrace;
    // The loaded images that the stack addresses refer to.
    std::vector<CrashReportImage> images;

    friend bool operator==(const CrashReportEvent&, const CrashReportEvent&) = default;
};

}  // namespace outlayer
