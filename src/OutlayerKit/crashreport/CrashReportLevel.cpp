/*
 * Maps each level to the lower-case name used in events and breadcrumbs, and gives "error" for any
 * value outside the enum.
 */
#include "OutlayerKit/crashreport/CrashReportLevel.h"

namespace outlayer {

std::string_view crashReportLevelName(CrashReportLevel level) noexcept {
    switch (level) {
        case CrashReportLevel::info: return "info";
        case CrashReportLevel::warning: return "warning";
        case CrashReportLevel::error: return "error";
        case CrashReportLevel::fatal: return "fatal";
    }
    return "error";
}

}  // namespace outlayer
