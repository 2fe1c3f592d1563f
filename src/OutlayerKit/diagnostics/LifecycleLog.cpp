/*
 * Narrates application events twice: as a system-log line and as a breadcrumb. logLifecycleEvent
 * and lifecycleBreadcrumb each visit the event's variant with one constexpr branch per
 * alternative. Each ends in a static_assert, so a new alternative fails to compile until both
 * functions handle it. recordLifecycleEvent writes the line first, then adds an info breadcrumb to
 * the crash-report trail, and sends a structured record only when the breadcrumb carries data. The
 * remaining functions write fixed or lightly formatted lines straight to the system log.
 */
#include "OutlayerKit/diagnostics/LifecycleLog.h"

#include "OutlayerKit/diagnostics/BuildVariant.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/SystemLog.h"
#include "OutlayerKit/wire/ProviderInfo.h"

#include <string>
#include <type_traits>

namespace outlayer {

namespace {

using Event = AppLogEvent;
using LogLevel = LifecycleBreadcrumb::LogLevel;

// Flags always render as the words "true" or "false", never as 1 or 0.
std::string flag(bool value) { return value ? "true" : "false"; }

std::string number(std::int64_t value) { return std::to_string(value); }

// Concatenates the parts in order with no separator, so each part brings its own spaces and
// punctuation. An empty list gives an empty string.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) {
        text.append(part);
    }
    return text;
}

// Both helpers go through SystemLog::write to the lifecycle logger. standard lines go to the
// journal as notices, error lines as errors.
void standard(const std::string& line) { SystemLog::write(SystemLogType::standard, line); }

void error(const std::string& line) { SystemLog::write(SystemLogType::error, line); }

// Every skip reason is logged at standard level, never as an error.
void logSkip(const ScheduledSkipReason& reason) {
    std::visit(
        [](const auto& skip) {
            using T = std::decay_t<decltype(skip)>;
            if constexpr (std::is_same_v<T, ScheduledSkipReason::AlreadyRunning>) {
                standard("scheduled refresh skipped: a refresh is already running");
            } else if constexpr (std::is_same_v<T, ScheduledSkipReason::MissingSecrets>) {
                standard("scheduled refresh skipped: secrets not configured");
            } else {
                // The final branch takes every alternative other than the first two and reads
                // status, screenLocked and kind from it. Status 7 with a locked screen gives
                // "…keychain status 7, locked=true, " followed by the kind's log label.
                standard(joined({"scheduled refresh skipped: keychain status ", std::to_string(skip.status),
                                 ", locked=", flag(skip.screenLocked), ", ", skip.kind.logLabel()}));
            }
        },
        reason.value());
}

// Every skip carries its reason text. Only a KeychainUnreadable skip adds its status, lock state
// and kind, so other skips' records hold a single attribute.
CrashReportAttributes skipData(const ScheduledSkipReason& reason) {
    CrashReportAttributes data{{"reason", reason.reasonText()}};
    if (const auto* keychain = std::get_if<ScheduledSkipReason::KeychainUnreadable>(&reason.value())) {
        data.emplace("keychain_status", keychain->status);
        data.emplace("screen_is_locked", keychain->screenLocked);
        data.emplace("keychain_kind", keychain->kind.logLabel());
    }
    return data;
}

// Translates a breadcrumb level into a crash-report level. none, and any value outside the enum,
// falls out of the switch to info.
CrashReportLevel recordLevel(LogLevel level) {
    switch (level) {
    case LogLevel::warning:
        return CrashReportLevel::warning;
    case LogLevel::error:
        return CrashReportLevel::error;
    case LogLevel::none:
        break;
    }
    return CrashReportLevel::info;
}

}  // namespace

// Writes only the line. Failures, unreadable states, rejected URLs, display sync failures and
// unconfirmed results go out as errors; everything else is standard.
void logLifecycleEvent(const AppLogEvent& event) {
    std::visit(
        [](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Event::RefreshSucceeded>) {
                // With 12 checked, 3 needing attention and 0 unreadable this reads "refresh
                // succeeded: 12 checked, 3 need attention, 0 unreadable".
                standard(joined({"refresh succeeded: ", number(e.checked), " checked, ", number(e.needAttention),
                                 " need attention, ", number(e.unreadable), " unreadable"}));
            } else if constexpr (std::is_same_v<T, Event::RefreshFailed>) {
                error("refresh failed: " + e.errorCategory);
            } else if constexpr (std::is_same_v<T, Event::RefreshResultUnconfirmed>) {
                // This uses the same helper as callers that log it alone, so both paths print
                // identical text, including the full card key.
                logResultUnconfirmed(e.cardKey);
            } else if constexpr (std::is_same_v<T, Event::ScheduledRefreshSkipped>) {
                logSkip(e.reason);
            } else if constexpr (std::is_same_v<T, Event::ScheduledCatchUpThrottled>) {
                standard(joined({"scheduled catch-up throttled: retry window not elapsed, ",
                                 number(e.secondsSinceLastAttempt), "s since last attempt"}));
            } else if constexpr (std::is_same_v<T, Event::UnreadableCardStates>) {
                // With 2 of 10 unreadable this reads "refresh returned unreadable card states: 2
                // of 10 — this build cannot read what the server sent".
                error(joined({"refresh returned unreadable card states: ", number(e.unreadable), " of ",
                              number(e.checked), " \u2014 this build cannot read what the server sent"}));
            } else if constexpr (std::is_same_v<T, Event::GrantChanged>) {
                logGrantChangedSkip(e.cardKey, e.marker);
            } else if constexpr (std::is_same_v<T, Event::BaseURLRejected>) {
                error("base URL rejected: " + e.reason);
            } else if constexpr (std::is_same_v<T, Event::DisplaySyncFailed>) {
                error("display sync failed: " + e.errorCategory);
            } else if constexpr (std::is_same_v<T, Event::Launch>) {
                standard("app launched");
            } else if constexpr (std::is_same_v<T, Event::Quit>) {
                standard("app terminating");
            } else {
                // Only RefreshStarted may reach this branch. Any other alternative fails the
                // assert at compile time instead of being logged as a start.
                static_assert(std::is_same_v<T, Event::RefreshStarted>);
                standard("refresh started");
            }
        },
        event.value());
}

// Builds the message, category, level and optional data for each event. Every event with level
// none also has no data, so recordLifecycleEvent sends no record for it.
LifecycleBreadcrumb lifecycleBreadcrumb(const AppLogEvent& event) {
    return std::visit(
        [](const auto& e) -> LifecycleBreadcrumb {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Event::RefreshSucceeded>) {
                return {"refresh succeeded", "refresh", LogLevel::none, std::nullopt};
            } else if constexpr (std::is_same_v<T, Event::RefreshFailed>) {
                return {"refresh failed (" + e.errorCategory + ")", "refresh", LogLevel::error,
                        CrashReportAttributes{{"error_category", e.errorCategory}}};
            } else if constexpr (std::is_same_v<T, Event::RefreshResultUnconfirmed>) {
                // Computed once and used in both message and attribute, so the card key's instance
                // part never reaches the breadcrumb.
                const std::string provider = ProviderInfo::providerScope(e.cardKey);
                return {"refresh result unconfirmed (" + provider + ")", "refresh", LogLevel::error,
                        CrashReportAttributes{{"provider", provider}}};
            } else if constexpr (std::is_same_v<T, Event::ScheduledRefreshSkipped>) {
                // The message repeats the reason text, and skipData adds the keychain details when
                // there are any.
                return {joined({"scheduled refresh skipped (", e.reason.reasonText(), ")"}), "refresh",
                        LogLevel::warning, skipData(e.reason)};
            } else if constexpr (std::is_same_v<T, Event::ScheduledCatchUpThrottled>) {
                return {"scheduled catch-up throttled", "refresh", LogLevel::none, std::nullopt};
            } else if constexpr (std::is_same_v<T, Event::UnreadableCardStates>) {
                // Unlike the log line, the record also carries need_attention.
                return {"refresh returned unreadable card states", "refresh", LogLevel::error,
                        CrashReportAttributes{
                            {"unreadable", e.unreadable}, {"checked", e.checked}, {"need_attention", e.needAttention}}};
            } else if constexpr (std::is_same_v<T, Event::GrantChanged>) {
                // The marker goes into both the message and the attributes, while the card key is
                // reduced to its provider scope.
                return {"refresh skipped a card whose grant changed (" + e.marker + ")", "refresh", LogLevel::warning,
                        CrashReportAttributes{{"provider", ProviderInfo::providerScope(e.cardKey)}, {"marker", e.marker}}};
            } else if constexpr (std::is_same_v<T, Event::BaseURLRejected>) {
                return {"base URL rejected (" + e.reason + ")", "config", LogLevel::error,
                        CrashReportAttributes{{"reason", e.reason}}};
            } else if constexpr (std::is_same_v<T, Event::DisplaySyncFailed>) {
                // The line goes to the system log as an error, but the record is at warning level.
                return {"display sync failed (" + e.errorCategory + ")", "display", LogLevel::warning,
                        CrashReportAttributes{{"error_category", e.errorCategory}}};
            } else if constexpr (std::is_same_v<T, Event::Launch>) {
                // Launch and quit are breadcrumbs only, in the lifecycle category with no record.
                return {"launch", "lifecycle", LogLevel::none, std::nullopt};
            } else if constexpr (std::is_same_v<T, Event::Quit>) {
                return {"quit", "lifecycle", LogLevel::none, std::nullopt};
            } else {
                static_assert(std::is_same_v<T, Event::RefreshStarted>);
                return {"refresh started", "refresh", LogLevel::none, std::nullopt};
            }
        },
        event.value());
}

// The system-log line is written first and in every case. The crash-report client gets the
// breadcrumb and any record afterwards.
void recordLifecycleEvent(const AppLogEvent& event) {
    logLifecycleEvent(event);
    // Not const, because its message and data are moved into the record below.
    LifecycleBreadcrumb breadcrumb = lifecycleBreadcrumb(event);
    CrashReportClient& client = crashReportClient();
    // The trail's breadcrumbs are all info; the event's own level goes to its record.
    CrashReportBreadcrumb trailEntry;
    trailEntry.level = CrashReportLevel::info;
    trailEntry.category = breadcrumb.category;
    // Copied rather than moved, so the same message can still be moved into the record as its
    // body.
    trailEntry.message = breadcrumb.message;
    client.addBreadcrumb(std::move(trailEntry));
    // Events without data stop here, leaving only the trail breadcrumb.
    if (breadcrumb.data) {
        // A RefreshFailed event, for example, becomes an error-level record whose body is "refresh
        // failed (<category>)" and whose single attribute is error_category.
        client.log(recordLevel(breadcrumb.logLevel), std::move(breadcrumb.message), std::move(*breadcrumb.data));
    }
}

void logUnrecognizedAppIdentity(std::optional<std::string_view> bundleIdentifier) {
    error(joined({"unrecognized app identity ", bundleIdentifier.value_or("<none>"), " \u2014 running under namespace ",
                  unrecognizedBundleIdentifier,
                  "; software updates, device registration and the shipped variants' secrets are all off in this "
                  "identity"}));
}

void logPushEntitlementUnreadable() {
    error("aps-environment entitlement unreadable \u2014 this build's signature does not say which push environment "
          "it belongs to, so no device registration will be attempted this launch");
}

void logFinalizeCancelFailed() {
    error("refresh deadline: could not finalize run as cancelled; run row left running");
}

// Both states are printed exactly as given, joined by an arrow, e.g. "config state: a → b".
void logConfigStateChange(std::string_view from, std::string_view to) {
    standard(joined({"config state: ", from, " \u2192 ", to}));
}

// catchUp true gives "scheduled refresh fired: catch-up true".
void logScheduledRefreshFired(bool catchUp) { standard("scheduled refresh fired: catch-up " + flag(catchUp)); }

void logDeviceDeregistrationFailed(bool retryRecorded) {
    error("device deregistration failed (retry recorded: " + flag(retryRecorded) + ")");
}

// Writes the full card key at error level, unlike the breadcrumb, which keeps only the provider
// scope.
void logResultUnconfirmed(std::string_view cardKey) {
    error(joined({"refresh could not confirm result for card: ", cardKey}));
}

// A standard line, not an error: the card is left unbadged and the next refresh picks up the new
// grant.
void logGrantChangedSkip(std::string_view cardKey, std::string_view marker) {
    standard(joined({"refresh skipped ", cardKey, ": grant changed mid-run (", marker,
                     ") \u2014 card left unbadged, next refresh picks up the new grant"}));
}

}  // namespace outlayer
