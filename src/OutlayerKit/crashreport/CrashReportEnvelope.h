#pragma once

#include "OutlayerKit/crashreport/CrashReportDSN.h"
#include "OutlayerKit/crashreport/CrashReportEvent.h"
#include "OutlayerKit/crashreport/CrashReportLogRecord.h"
#include "OutlayerKit/json/JSONValue.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer::CrashReportEnvelope {

// The client's name and version as the service sees them.
inline constexpr std::string_view sdkName = "outlayer.crashreport";
inline constexpr std::string_view sdkVersion = "1.0.0";
inline constexpr std::string_view contentType = "application/x-sentry-envelope";

// "outlayer.crashreport/1.0.0", for the auth header.
std::string clientName();

// The event as the service's event payload.
JSONValue eventPayload(const CrashReportEvent& event, std::string_view environment);
// One log record as an element of a log item's "items".
JSONValue logPayload(const CrashReportLogRecord& record, std::string_view environment, std::string_view traceID);

// An envelope of one event item: a header line with the event id, the item header, the payload.
// Stored like this; `stamped` adds what belongs to the moment of sending.
std::string forEvent(const CrashReportEvent& event, std::string_view environment);
// An envelope of one log item holding every record (never mixed with events).
std::string forLogs(const std::vector<CrashReportLogRecord>& records, std::string_view environment,
                    std::string_view traceID);

// The envelope with "dsn" and "sent_at" in its header, ready to post; nothing when its first line is
// not a JSON object.
std::optional<std::string> stamped(std::string_view envelope, const CrashReportDSN& dsn,
                                   std::chrono::system_clock::time_point sentAt);

// Seconds since the epoch with their fraction, as payload timestamps are written.
double epochSeconds(std::chrono::system_clock::time_point time);

}  // namespace outlayer::CrashReportEnvelope
