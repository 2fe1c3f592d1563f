#pragma once

#include "OutlayerKit/crashreport/CrashReportBreadcrumb.h"
#include "OutlayerKit/crashreport/CrashReportEvent.h"
#include "OutlayerKit/crashreport/CrashReportLogRecord.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace outlayer {

// How a client runs, set once in the callback given to `CrashReportClient::start`.
struct CrashReportOptions {
    // Where reports go (https://KEY@HOST/PROJECT). Missing, blank or not a DSN: the client stays off.
    std::string dsn;
    std::string environment = "production";
    // Notes on what the client does (never a key or a report's content) in the system log.
    bool debug = false;
    // How many breadcrumbs the trail keeps; the oldest go first.
    std::size_t maxBreadcrumbs = 100;

    // This client adds no personal data (user, address, host name) of its own and has no automatic
    // instrumentation, network breadcrumbs, request tracking, failed-request capture, performance
    // tracing, automatic breadcrumbs or hang tracking. The switches are kept so that a caller states
    // its settings; setting one on has no effect.
    bool sendDefaultPII = false;
    bool automaticInstrumentation = false;
    bool networkBreadcrumbs = false;
    bool networkRequestTracking = false;
    bool captureFailedRequests = false;
    bool performanceTracing = false;
    bool automaticBreadcrumbs = false;
    bool appHangTracking = false;

    // Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) leave a marker that becomes a fatal
    // event at the next start. One client per process can hold the handlers.
    bool crashHandler = true;
    // An exception that reaches std::terminate becomes a fatal event, queued for the next start.
    bool uncaughtExceptions = true;
    // Captured events carry the capturing thread's stack.
    bool attachStackTraces = false;
    // Structured log records are sent; otherwise they are dropped.
    bool structuredLogs = false;

    // Every event passes this before it is written or sent.
    std::function<CrashReportEvent(CrashReportEvent)> beforeSend;
    // Every breadcrumb passes this before it joins the trail; nothing drops it.
    std::function<std::optional<CrashReportBreadcrumb>(CrashReportBreadcrumb)> beforeBreadcrumb;
    // Every structured log record passes this before it is written or sent.
    std::function<CrashReportLogRecord(CrashReportLogRecord)> beforeSendLog;

    // Accept an http DSN whose host is this computer: a receiver in a test.
    bool allowLoopbackHTTP = false;
};

}  // namespace outlayer
