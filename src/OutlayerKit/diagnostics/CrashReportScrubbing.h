#pragma once

#include "OutlayerKit/crashreport/CrashReportBreadcrumb.h"
#include "OutlayerKit/crashreport/CrashReportEvent.h"
#include "OutlayerKit/crashreport/CrashReportLogRecord.h"
#include "OutlayerKit/crashreport/CrashReportValue.h"

#include <optional>
#include <string_view>

// The crash-report client's three hooks: everything that leaves for the service passes one of them,
// and they remove what the secret redactor counts as secret. They run on the client's own threads
// (and on a thread that is ending the process) and use nothing but the redactor.
namespace outlayer {

// Never drops the event: fingerprint, message, exception values, tags, extra, breadcrumbs (network
// ones removed) and contexts scrubbed; user and request removed.
CrashReportEvent scrubEvent(CrashReportEvent event);

// Nothing for a network breadcrumb; otherwise its message and data scrubbed.
std::optional<CrashReportBreadcrumb> scrubBreadcrumb(CrashReportBreadcrumb breadcrumb);

// Never drops the record: attributes about the user dropped, numbers and flags kept, the body and
// every text (each element of a list, under the list's key) scrubbed.
CrashReportLogRecord scrubLogRecord(CrashReportLogRecord record);

// Every entry through scrubValue under its own key.
CrashReportValue::Map scrubData(const CrashReportValue::Map& data);

// Text through SecretRedactor::scrubAttribute with the key; a map by scrubData; a list element by
// element under the list's key; numbers, flags and dates unchanged; any other value as its
// description, scrubbed like text.
CrashReportValue scrubValue(std::string_view key, const CrashReportValue& value);

}  // namespace outlayer
