#pragma once

#include "OutlayerKit/crashreport/CrashReportLevel.h"
#include "OutlayerKit/crashreport/CrashReportValue.h"

#include <chrono>
#include <optional>
#include <string>

namespace outlayer {

// One step of the trail that goes with the next events.
struct CrashReportBreadcrumb {
    CrashReportLevel level = CrashReportLevel::info;
    std::string category;
    std::optional<std::string> type;
    std::optional<std::string> message;
    std::optional<CrashReportValue::Map> data;
    // Set by the client when the breadcrumb is added without one.
    std::optional<std::chrono::system_clock::time_point> timestamp;

    friend bool operator==(const CrashReportBreadcrumb&, const CrashReportBreadcrumb&) = default;
};

}  // namespace outlayer
