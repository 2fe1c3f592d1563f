/*
 * Starts the process's crash-report client from the build's information list, turns error
 * classifications into events, and sets base-URL scope tags. Every call goes through
 * crashReportClient(), which returns a client installed by a test when one is set and the shared
 * envelope client otherwise. The pointer is atomic, so a swap and a lookup on different threads do
 * not race. startCrashReporting installs the scrubbing hooks, so everything the client later sends
 * passes them.
 */
#include "OutlayerKit/diagnostics/CrashReporting.h"

#include "OutlayerKit/api/BaseURLPolicy.h"
#include "OutlayerKit/crashreport/EnvelopeCrashReportClient.h"
#include "OutlayerKit/diagnostics/CrashReportScrubbing.h"

#include <atomic>

namespace outlayer {

namespace {

std::atomic<CrashReportClient*> clientForTesting{nullptr};

// Error, and any value outside the enum, both leave the switch and become an error-level event.
CrashReportLevel eventLevel(DiagnosticLevel level) {
    switch (level) {
    case DiagnosticLevel::info:
        return CrashReportLevel::info;
    case DiagnosticLevel::warning:
        return CrashReportLevel::warning;
    case DiagnosticLevel::error:
        break;
    }
    return CrashReportLevel::error;
}

void setTagAndAttribute(CrashReportScope& scope, const std::string& key, const std::string& value) {
    scope.setTag(key, value);
    scope.setAttribute(key, value);
}

}  // namespace

CrashReportClient& crashReportClient() {
    if (CrashReportClient* client = clientForTesting.load()) {
        return *client;
    }
    return EnvelopeCrashReportClient::shared();
}

void startCrashReporting(const InfoPlist& infoPlist) {
    // A missing entry and one that trims to empty both return before the client is touched, so it
    // stays unstarted.
    const std::optional<std::string> entry = infoPlist.rawString(InfoPlist::crashReportKeyEntry);
    if (!entry) {
        return;
    }
    const std::string key = BaseURLPolicy::trimmed(*entry);
    if (key.empty()) {
        return;
    }
    CrashReportClient& client = crashReportClient();
    client.start([&key](CrashReportOptions& options) {
        options.dsn = key;
        options.environment = "production";
        options.debug = false;
        options.maxBreadcrumbs = 50;
        options.sendDefaultPII = false;
        options.automaticInstrumentation = false;
        options.networkBreadcrumbs = false;
        options.networkRequestTracking = false;
        options.captureFailedRequests = false;
        options.performanceTracing = false;
        options.automaticBreadcrumbs = false;
        options.appHangTracking = false;
        options.crashHandler = true;
        options.uncaughtExceptions = true;
        options.attachStackTraces = true;
        options.structuredLogs = true;
        options.beforeSendLog = scrubLogRecord;
        options.beforeBreadcrumb = scrubBreadcrumb;
        options.beforeSend = scrubEvent;
    });
    // Set after start; the text is, for example, "1.4.0 (312)", or "? (?)" when the list lacks
    // both entries.
    const std::string version = infoPlist.versionText();
    client.configureScope([&version](CrashReportScope& scope) { setTagAndAttribute(scope, "app_version", version); });
}

std::string captureOperationError(const ErrorClassification& classification, std::string_view operation) {
    if (!classification.isReportable()) {
        return classification.category();
    }
    CrashReportEvent event;
    event.level = eventLevel(classification.level);
    event.message = classification.label();
    event.tags = {{"operation", std::string(operation)}, {"error_category", classification.category()}};
    // The classification's own tags are applied after "operation" and "error_category", so a tag
    // of the same name replaces those.
    for (const auto& [key, value] : classification.tags()) {
        event.tags.insert_or_assign(key, value);
    }
    event.fingerprint = classification.fingerprint(operation);
    crashReportClient().captureEvent(std::move(event));
    return classification.category();
}

void setBaseURLTags(CrashReportScope& scope, std::string_view baseURL, std::string_view defaultBaseURL) {
    // A URL whose host cannot be parsed is still tagged, as "unparseable", rather than left out.
    setTagAndAttribute(scope, "base_url_host", BaseURLPolicy::host(baseURL).value_or("unparseable"));
    setTagAndAttribute(scope, "base_url_is_default", BaseURLPolicy::isDefault(baseURL, defaultBaseURL) ? "true" : "false");
}

namespace detail {

void setCrashReportClientForTesting(CrashReportClient* client) { clientForTesting.store(client); }

}  // namespace detail

}  // namespace outlayer
