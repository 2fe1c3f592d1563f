#pragma once

#include "OutlayerKit/diagnostics/AppLogEvent.h"

#include <optional>
#include <string_view>

// The application's narration of its life and its refreshes: a line in the system log under the
// category "lifecycle" (always), and, when crash reporting is on, a breadcrumb and, for events with
// data, a structured log record. Every argument of a line is public: card keys, markers, categories,
// reasons, identifiers, counts and flags, never a secret. Flags read "true" or "false".
namespace outlayer {

// The system-log line, an info breadcrumb with the event's category and message, and for an event
// with data a structured log record (the message as body, the data as attributes) at the event's
// level (info when it has none). Called on the main thread.
void recordLifecycleEvent(const AppLogEvent& event);

// The system-log line alone.
void logLifecycleEvent(const AppLogEvent& event);

// The breadcrumb an event turns into. Only the provider id of a card key reaches it, never the
// instance part.
LifecycleBreadcrumb lifecycleBreadcrumb(const AppLogEvent& event);

// Lines that only go to the system log.
// "unrecognized app identity <id or "<none>"> — running under namespace <the unrecognized namespace>; ..."
void logUnrecognizedAppIdentity(std::optional<std::string_view> bundleIdentifier);
void logPushEntitlementUnreadable();
void logFinalizeCancelFailed();
// "config state: <from> → <to>"
void logConfigStateChange(std::string_view from, std::string_view to);
void logScheduledRefreshFired(bool catchUp);
void logDeviceDeregistrationFailed(bool retryRecorded);
// The lines of refreshResultUnconfirmed and grantChanged, for callers that log them alone.
void logResultUnconfirmed(std::string_view cardKey);
void logGrantChangedSkip(std::string_view cardKey, std::string_view marker);

}  // namespace outlayer
