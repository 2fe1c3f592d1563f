#pragma once

#include "OutlayerKit/crashreport/CrashReportClient.h"
#include "OutlayerKit/crashreport/CrashReportScope.h"
#include "OutlayerKit/diagnostics/BuildVariant.h"
#include "OutlayerKit/diagnostics/ErrorClassification.h"

#include <string>
#include <string_view>

// The application's whole contact with the crash-report client: starting it, the scope tags that
// describe the build and the configured base URL, and one error event per reportable failure.
// Without a crash-report key in the build the client is never started; everything here still runs
// and sends nothing.
namespace outlayer {

// The client every report goes through: the process's EnvelopeCrashReportClient, unless a test put
// another in place.
CrashReportClient& crashReportClient();

// Starts the client once, at the start of launching, when the information list's crash-report key
// (trimmed) is not empty: 50 breadcrumbs, crash handler, uncaught exceptions, stack traces and
// structured logs on, everything automatic off, the three scrubbing hooks; then sets "app_version"
// (as tag and attribute). A missing or blank key leaves the client off for the life of the process,
// without a word.
void startCrashReporting(const InfoPlist& infoPlist = InfoPlist::main());

// Sends an error event for a reportable classification under the operation's name (level, the label
// as message, tags "operation", "error_category" and the classification's own, its fingerprint);
// a suppressed one sends nothing. Returns the category either way, for status texts and log lines.
std::string captureOperationError(const ErrorClassification& classification, std::string_view operation);

// Sets "base_url_host" (the stored base URL's host and port, or "unparseable") and
// "base_url_is_default" ("true" when the trimmed URL equals the default exactly), each as tag and
// as attribute. Called inside crashReportClient().configureScope.
void setBaseURLTags(CrashReportScope& scope, std::string_view baseURL, std::string_view defaultBaseURL);

namespace detail {

// Tests put a client of their own in place; null restores the process's client.
void setCrashReportClientForTesting(CrashReportClient* client);

}  // namespace detail

}  // namespace outlayer
