#pragma once

#include "OutlayerKit/refresh/RefreshScheduleSlot.h"

#include <unicode/calendar.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace outlayer {

// Works out when the weekly refresh slots fire next and whether a missed slot should be caught up.
// Pure: the time and the calendar (with the user's time zone) are arguments.
namespace RefreshSchedule {

// A failed or interrupted catch-up is not retried more often than this.
inline constexpr std::chrono::seconds catchUpRetryWindow{1800};

struct Evaluation {
    // The earliest slot time strictly after now; empty when no slot has a weekday.
    std::optional<std::chrono::system_clock::time_point> nextFireDate;
    // Some slot time fell after the last full refresh and at or before now.
    bool missedSinceLastRefresh = false;
    // A catch-up refresh should start now.
    bool shouldCatchUpNow = false;

    friend bool operator==(const Evaluation&, const Evaluation&) = default;
};

// Slot times are wall times of `calendar`'s time zone: one skipped by a daylight-saving change fires
// at the first existing time after it, one that occurs twice fires at its first occurrence only.
// Slots outside the normal ranges (never normalised) never match.
Evaluation evaluate(const std::vector<RefreshScheduleSlot>& slots,
                    std::optional<std::chrono::system_clock::time_point> lastRefresh,
                    std::optional<std::chrono::system_clock::time_point> lastCatchUpAttempt,
                    std::chrono::system_clock::time_point now, const icu::Calendar& calendar,
                    std::chrono::seconds retryWindow = catchUpRetryWindow);

// The user's current calendar in ICU's current default time zone and locale. Make a fresh one for
// each evaluation: the application resets the default zone when the system's zone changes.
std::unique_ptr<icu::Calendar> userCalendar();

}  // namespace RefreshSchedule
}  // namespace outlayer
