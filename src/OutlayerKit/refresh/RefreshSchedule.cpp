#include "OutlayerKit/refresh/RefreshSchedule.h"

#include <unicode/utypes.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace outlayer::RefreshSchedule {
namespace {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;
using Millis = std::chrono::duration<std::int64_t, std::milli>;

void checkICU(UErrorCode status) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("calendar computation failed: ") + u_errorName(status));
    }
}

UDate toUDate(TimePoint time) {
    return static_cast<UDate>(std::chrono::floor<Millis>(time.time_since_epoch()).count());
}

// Empty when the calendar's answer lies outside what a time point can hold.
std::optional<TimePoint> fromUDate(UDate milliseconds) {
    constexpr double bound = 1e16;  // beyond both ends of the clock, well inside int64
    if (!(milliseconds > -bound && milliseconds < bound)) {
        return std::nullopt;
    }
    const Millis whole{static_cast<std::int64_t>(milliseconds)};
    constexpr Millis lowest = std::chrono::ceil<Millis>(TimePoint::min().time_since_epoch());
    constexpr Millis highest = std::chrono::floor<Millis>(TimePoint::max().time_since_epoch());
    if (whole < lowest || whole > highest) {
        return std::nullopt;
    }
    return TimePoint{std::chrono::duration_cast<Clock::duration>(whole)};
}

// Finds slot times in one calendar. Days are walked as local Julian day numbers, so the search
// does not depend on the calendar's month and year system and always ends.
class SlotSearch {
public:
    explicit SlotSearch(const icu::Calendar& calendar) : calendar_(calendar.clone()) {
        if (!calendar_) {
            throw std::bad_alloc();
        }
        calendar_->setLenient(true);
        calendar_->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        calendar_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    }

    // The first time strictly after `start` on `weekday` at hour:minute:00 local time.
    std::optional<TimePoint> next(int weekday, int hour, int minute, TimePoint start) {
        if (weekday < 1 || weekday > 7 || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
            return std::nullopt;
        }
        UErrorCode status = U_ZERO_ERROR;
        // Candidates are whole milliseconds, so comparing with the floored start is exact.
        const UDate startMilliseconds = toUDate(start);
        calendar_->setTime(startMilliseconds, status);
        const std::int32_t startDay = calendar_->get(UCAL_JULIAN_DAY, status);
        const std::int32_t startWeekday = calendar_->get(UCAL_DAY_OF_WEEK, status);
        checkICU(status);
        // The first candidate may lie earlier on start's own day; the next week's cannot. The third
        // only matters in zones that once jumped across a whole day.
        std::int32_t day = startDay + (weekday - startWeekday + 7) % 7;
        for (int week = 0; week < 3; ++week, day += 7) {
            calendar_->clear();
            calendar_->set(UCAL_JULIAN_DAY, day);
            calendar_->set(UCAL_HOUR_OF_DAY, hour);
            calendar_->set(UCAL_MINUTE, minute);
            calendar_->set(UCAL_SECOND, 0);
            calendar_->set(UCAL_MILLISECOND, 0);
            const UDate candidate = calendar_->getTime(status);
            checkICU(status);
            if (candidate > startMilliseconds) {
                return fromUDate(candidate);
            }
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<icu::Calendar> calendar_;
};

// now - since >= window for since <= now, exact over the clock's whole range.
bool elapsedAtLeast(TimePoint since, TimePoint now, std::chrono::seconds window) {
    static_assert(Clock::period::num == 1);
    if (window <= std::chrono::seconds::zero()) {
        return true;
    }
    const std::uint64_t elapsed = static_cast<std::uint64_t>(now.time_since_epoch().count()) -
                                  static_cast<std::uint64_t>(since.time_since_epoch().count());
    constexpr auto ticksPerSecond = static_cast<std::uint64_t>(Clock::period::den);
    const auto windowSeconds = static_cast<std::uint64_t>(window.count());
    if (windowSeconds > std::numeric_limits<std::uint64_t>::max() / ticksPerSecond) {
        return false;
    }
    return elapsed >= windowSeconds * ticksPerSecond;
}

bool catchUpDue(std::optional<TimePoint> lastRefresh, std::optional<TimePoint> lastAttempt, TimePoint now,
                std::chrono::seconds retryWindow) {
    if (!lastAttempt) {
        return true;
    }
    // An attempt at or before the last refresh belongs to an older miss.
    if (lastRefresh && *lastAttempt <= *lastRefresh) {
        return true;
    }
    // The clock went back past the attempt.
    if (now < *lastAttempt) {
        return true;
    }
    return elapsedAtLeast(*lastAttempt, now, retryWindow);
}

}  // namespace

Evaluation evaluate(const std::vector<RefreshScheduleSlot>& slots, std::optional<TimePoint> lastRefresh,
                    std::optional<TimePoint> lastCatchUpAttempt, TimePoint now, const icu::Calendar& calendar,
                    std::chrono::seconds retryWindow) {
    SlotSearch search(calendar);
    Evaluation result;
    for (const RefreshScheduleSlot& slot : slots) {
        for (const int weekday : slot.weekdays) {
            const std::optional<TimePoint> fire = search.next(weekday, slot.hour, slot.minute, now);
            if (fire && (!result.nextFireDate || *fire < *result.nextFireDate)) {
                result.nextFireDate = fire;
            }
            if (!result.missedSinceLastRefresh && lastRefresh) {
                const std::optional<TimePoint> due = search.next(weekday, slot.hour, slot.minute, *lastRefresh);
                result.missedSinceLastRefresh = due && *due <= now;
            }
        }
    }
    result.shouldCatchUpNow =
        result.missedSinceLastRefresh && catchUpDue(lastRefresh, lastCatchUpAttempt, now, retryWindow);
    return result;
}

std::unique_ptr<icu::Calendar> userCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    checkICU(status);
    if (!calendar) {
        throw std::bad_alloc();
    }
    return calendar;
}

}  // namespace outlayer::RefreshSchedule
