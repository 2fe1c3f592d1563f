#pragma once

#include "OutlayerKit/crashreport/CrashReportAttribute.h"
#include "OutlayerKit/crashreport/CrashReportLevel.h"

#include <chrono>
#include <optional>
#include <string>

namespace outlayer {

// A structured log record.
struct CrashReportLogRecord {
    CrashReportLevel level = CrashReportLevel::info;
    std::string body;
    CrashReportAttributes attributes;
    // Set by the client when the record is written without one.
    std::optional<std::chrono::system_clock::time_point> timestamp;

    friend bool operator==(const CrashReportLogRecord&, const CrashReportLogRecord&) = default;
};

}  // namespace outlayer
