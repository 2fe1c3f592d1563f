#pragma once

#include "OutlayerKit/crashreport/CrashReportAttribute.h"
#include "OutlayerKit/crashreport/CrashReportBreadcrumb.h"
#include "OutlayerKit/crashreport/CrashReportEvent.h"
#include "OutlayerKit/crashreport/CrashReportLevel.h"
#include "OutlayerKit/crashreport/CrashReportOptions.h"
#include "OutlayerKit/crashreport/CrashReportScope.h"

#include <functional>
#include <string>

namespace outlayer {

// The crash and error report client. Until it is started with a usable DSN it drops breadcrumbs,
// events and log records without error; none of its calls throws or reports failure to the caller.
// Every call may come from any thread. The hooks of the options run on the client's own threads
// (and, for an uncaught exception, on the thread that threw it).
class CrashReportClient {
public:
    using OptionsCallback = std::function<void(CrashReportOptions&)>;
    using ScopeCallback = std::function<void(CrashReportScope&)>;

    virtual ~CrashReportClient() = default;

    // Starts the client with the options the callback sets. Only the first call counts; a client
    // whose DSN is missing, blank or invalid stays off for good.
    virtual void start(const OptionsCallback& configure) = 0;
    // Whether it was started with a usable DSN.
    virtual bool isEnabled() const = 0;

    // Runs the callback on a copy of the scope and keeps the tags and attributes it set.
    virtual void configureScope(const ScopeCallback& configure) = 0;
    // Adds a breadcrumb to the trail (after the before-breadcrumb hook).
    virtual void addBreadcrumb(CrashReportBreadcrumb breadcrumb) = 0;
    // Sends an event with the scope's tags and the trail (after the before-send hook).
    virtual void captureEvent(CrashReportEvent event) = 0;
    // Sends a structured log record with the scope's attributes (after the before-send-log hook),
    // when structured logs are on.
    virtual void log(CrashReportLevel level, std::string body, CrashReportAttributes attributes = {}) = 0;
};

}  // namespace outlayer
