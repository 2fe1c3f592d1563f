#pragma once

#include <string_view>

namespace outlayer {

// How serious an event, a breadcrumb or a structured log record is.
enum class CrashReportLevel { info, warning, error, fatal };

// The level's name in events and breadcrumbs ("info", "warning", "error", "fatal").
std::string_view crashReportLevelName(CrashReportLevel level) noexcept;

}  // namespace outlayer
