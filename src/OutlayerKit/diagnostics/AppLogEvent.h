/*
 * Declares the value types of the lifecycle log. ScheduledSkipReason and AppLogEvent each wrap a
 * std::variant of small payload structs and can be made only through their static factories,
 * because the constructor taking the variant is private. Callers inspect an event through value(),
 * for example with std::visit. Equality is member-wise, so two events are equal only when they
 * hold the same alternative with equal fields. LifecycleBreadcrumb is the shape an event takes for
 * the crash-report client: a message, a category, a log level and optional structured attributes.
 */
#pragma once

#include "OutlayerKit/crashreport/CrashReportAttribute.h"
#include "OutlayerKit/storage/KeychainError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace outlayer {

// Why a scheduled refresh did not start.
class ScheduledSkipReason {
public:
    struct KeychainUnreadable {
        // The status code given to keychainUnreadable, kept together with whether the screen was
        // locked and how the failure was classified.
        std::int32_t status = 0;
        bool screenLocked = false;
        // Starts as `unexpected` when the struct is default-built. The factory always sets it
        // explicitly.
        KeychainFailureKind kind = KeychainFailureKind::unexpected;
        friend bool operator==(const KeychainUnreadable&, const KeychainUnreadable&) = default;
    };
    // A tag with no data. Any two alreadyRunning reasons compare equal, and the same holds for
    // missingSecrets.
    struct AlreadyRunning {
        friend bool operator==(const AlreadyRunning&, const AlreadyRunning&) = default;
    };
    struct MissingSecrets {
        friend bool operator==(const MissingSecrets&, const MissingSecrets&) = default;
    };
    using Value = std::variant<KeychainUnreadable, AlreadyRunning, MissingSecrets>;

    static ScheduledSkipReason keychainUnreadable(std::int32_t status, bool screenLocked, KeychainFailureKind kind) {
        return ScheduledSkipReason(KeychainUnreadable{status, screenLocked, kind});
    }
    static ScheduledSkipReason alreadyRunning() { return ScheduledSkipReason(AlreadyRunning{}); }
    static ScheduledSkipReason missingSecrets() { return ScheduledSkipReason(MissingSecrets{}); }

    const Value& value() const noexcept { return value_; }

    // "keychain_unreadable", "already_running" or "missing_secrets".
    std::string_view reasonText() const noexcept;

    friend bool operator==(const ScheduledSkipReason&, const ScheduledSkipReason&) = default;

private:
    // Private, so the three factories are the only way to build a reason.
    explicit ScheduledSkipReason(Value value) : value_(value) {}
    Value value_;
};

// One moment of the application's life or of its refreshes, as the lifecycle log narrates it
// (recordLifecycleEvent). Card keys, markers, categories and reasons are the only texts it carries.
class AppLogEvent {
public:
    struct RefreshSucceeded {
        // Card counts of a successful refresh. The factory takes them in the same order: checked,
        // needing attention, unreadable.
        std::int64_t checked = 0;
        std::int64_t needAttention = 0;
        std::int64_t unreadable = 0;
        friend bool operator==(const RefreshSucceeded&, const RefreshSucceeded&) = default;
    };
    struct RefreshFailed {
        std::string errorCategory;
        friend bool operator==(const RefreshFailed&, const RefreshFailed&) = default;
    };
    struct RefreshResultUnconfirmed {
        std::string cardKey;
        friend bool operator==(const RefreshResultUnconfirmed&, const RefreshResultUnconfirmed&) = default;
    };
    struct ScheduledRefreshSkipped {
        ScheduledSkipReason reason;
        friend bool operator==(const ScheduledRefreshSkipped&, const ScheduledRefreshSkipped&) = default;
    };
    struct ScheduledCatchUpThrottled {
        // Elapsed seconds since the last attempt, as passed to the factory; the struct itself puts
        // no limit on the value.
        std::int64_t secondsSinceLastAttempt = 0;
        friend bool operator==(const ScheduledCatchUpThrottled&, const ScheduledCatchUpThrottled&) = default;
    };
    struct UnreadableCardStates {
        // This struct starts with `unreadable`, unlike RefreshSucceeded. Positional construction,
        // as in the factory, must follow each struct's own field order.
        std::int64_t unreadable = 0;
        std::int64_t checked = 0;
        std::int64_t needAttention = 0;
        friend bool operator==(const UnreadableCardStates&, const UnreadableCardStates&) = default;
    };
    struct GrantChanged {
        // The card key and marker are the only texts a grant change carries.
        std::string cardKey;
        std::string marker;
        friend bool operator==(const GrantChanged&, const GrantChanged&) = default;
    };
    struct BaseURLRejected {
        std::string reason;
        friend bool operator==(const BaseURLRejected&, const BaseURLRejected&) = default;
    };
    struct DisplaySyncFailed {
        std::string errorCategory;
        friend bool operator==(const DisplaySyncFailed&, const DisplaySyncFailed&) = default;
    };
    // Launch, Quit and RefreshStarted carry no data. Two events of the same one of these kinds
    // always compare equal.
    struct Launch {
        friend bool operator==(const Launch&, const Launch&) = default;
    };
    struct Quit {
        friend bool operator==(const Quit&, const Quit&) = default;
    };
    struct RefreshStarted {
        friend bool operator==(const RefreshStarted&, const RefreshStarted&) = default;
    };
    using Value = std::variant<RefreshSucceeded, RefreshFailed, RefreshResultUnconfirmed, ScheduledRefreshSkipped,
                               ScheduledCatchUpThrottled, UnreadableCardStates, GrantChanged, BaseURLRejected,
                               DisplaySyncFailed, Launch, Quit, RefreshStarted>;

    static AppLogEvent refreshSucceeded(std::int64_t checked, std::int64_t needAttention, std::int64_t unreadable) {
        return AppLogEvent(RefreshSucceeded{checked, needAttention, unreadable});
    }
    // The category is the one captureOperationError returned.
    static AppLogEvent refreshFailed(std::string errorCategory) {
        return AppLogEvent(RefreshFailed{std::move(errorCategory)});
    }
    static AppLogEvent refreshResultUnconfirmed(std::string cardKey) {
        return AppLogEvent(RefreshResultUnconfirmed{std::move(cardKey)});
    }
    static AppLogEvent scheduledRefreshSkipped(ScheduledSkipReason reason) {
        return AppLogEvent(ScheduledRefreshSkipped{std::move(reason)});
    }
    static AppLogEvent scheduledCatchUpThrottled(std::int64_t secondsSinceLastAttempt) {
        return AppLogEvent(ScheduledCatchUpThrottled{secondsSinceLastAttempt});
    }
    // Arguments go straight into the struct in its field order, so the unreadable count comes
    // first here.
    static AppLogEvent unreadableCardStates(std::int64_t unreadable, std::int64_t checked, std::int64_t needAttention) {
        return AppLogEvent(UnreadableCardStates{unreadable, checked, needAttention});
    }
    static AppLogEvent grantChanged(std::string cardKey, std::string marker) {
        return AppLogEvent(GrantChanged{std::move(cardKey), std::move(marker)});
    }
    static AppLogEvent baseURLRejected(std::string reason) { return AppLogEvent(BaseURLRejected{std::move(reason)}); }
    static AppLogEvent displaySyncFailed(std::string errorCategory) {
        return AppLogEvent(DisplaySyncFailed{std::move(errorCategory)});
    }
    static AppLogEvent launch() { return AppLogEvent(Launch{}); }
    static AppLogEvent quit() { return AppLogEvent(Quit{}); }
    static AppLogEvent refreshStarted() { return AppLogEvent(RefreshStarted{}); }

    // The reference is valid for as long as this event exists.
    const Value& value() const noexcept { return value_; }

    friend bool operator==(const AppLogEvent&, const AppLogEvent&) = default;

private:
    // Private, so the factories are the only way to make an event; the variant is moved in.
    explicit AppLogEvent(Value value) : value_(std::move(value)) {}
    Value value_;
};

// What an event becomes for the crash-report client: a breadcrumb's message and category, and, for
// events with data, the level and attributes of a structured log record.
struct LifecycleBreadcrumb {
    // `none` is the default; `warning` and `error` are the levels a structured record can take.
    enum class LogLevel : unsigned char { none, warning, error };

    std::string message;
    std::string category;
    LogLevel logLevel = LogLevel::none;
    // Left empty unless the breadcrumb carries structured attributes.
    std::optional<CrashReportAttributes> data;

    friend bool operator==(const LifecycleBreadcrumb&, const LifecycleBreadcrumb&) = default;
};

}  // namespace outlayer
