#include "OutlayerKit/refresh/RefreshSchedule.h"
#include "ScheduleTestTimes.h"

#include <gtest/gtest.h>

#include <climits>
#include <unicode/timezone.h>

namespace outlayer {
namespace {

using test::at;
using test::calendarIn;
using test::TimePoint;
using test::utcText;

constexpr int sunday = 1, monday = 2, wednesday = 4, friday = 6, saturday = 7;

RefreshScheduleSlot slot(std::set<int> weekdays, int hour, int minute) {
    return RefreshScheduleSlot(std::move(weekdays), hour, minute);
}

// A slot as decoded or assigned field by field, never normalised.
RefreshScheduleSlot rawSlot(std::set<int> weekdays, int hour, int minute) {
    RefreshScheduleSlot s;
    s.weekdays = std::move(weekdays);
    s.hour = hour;
    s.minute = minute;
    return s;
}

std::optional<TimePoint> nextFire(const char* zone, const std::vector<RefreshScheduleSlot>& slots, TimePoint now) {
    return RefreshSchedule::evaluate(slots, std::nullopt, std::nullopt, now, *calendarIn(zone)).nextFireDate;
}

struct NextFireCase {
    const char* zone;
    std::vector<RefreshScheduleSlot> slots;
    const char* now;
    const char* expected;  // empty: no next fire
};

void expectNextFires(const std::vector<NextFireCase>& cases) {
    for (const NextFireCase& c : cases) {
        const std::string expected = *c.expected ? utcText(at(c.expected)) : "none";
        EXPECT_EQ(utcText(nextFire(c.zone, c.slots, at(c.now))), expected)
            << c.zone << " now " << c.now << " expected " << (*c.expected ? c.expected : "none");
    }
}

TEST(RefreshScheduleNextFire, SkippedWallTimesFireAtTheFirstExistingTimeAfterTheGap) {
    expectNextFires({
        // New York springs from 02:00 to 03:00 on 10 March 2024.
        {"America/New_York", {slot({sunday}, 2, 30)}, "2024-03-09T12:00:00-05:00", "2024-03-10T03:00:00-04:00"},
        {"America/New_York", {slot({sunday}, 2, 0)}, "2024-03-09T12:00:00-05:00", "2024-03-10T03:00:00-04:00"},
        {"America/New_York", {slot({sunday}, 2, 59)}, "2024-03-09T12:00:00-05:00", "2024-03-10T03:00:00-04:00"},
        {"America/New_York", {slot({sunday}, 1, 59)}, "2024-03-09T12:00:00-05:00", "2024-03-10T01:59:00-05:00"},
        {"America/New_York", {slot({sunday}, 3, 0)}, "2024-03-09T12:00:00-05:00", "2024-03-10T03:00:00-04:00"},
        // Once fired, the gap slot's next time is a week on, at its own wall time again.
        {"America/New_York", {slot({sunday}, 2, 30)}, "2024-03-10T03:00:00-04:00", "2024-03-17T02:30:00-04:00"},
        // Berlin springs from 02:00 to 03:00 on 31 March 2024.
        {"Europe/Berlin", {slot({sunday}, 2, 15)}, "2024-03-30T12:00:00+01:00", "2024-03-31T03:00:00+02:00"},
        {"Europe/Berlin", {slot({sunday}, 2, 15)}, "2024-03-31T03:00:00+02:00", "2024-04-07T02:15:00+02:00"},
        // Lord Howe springs only half an hour, from 02:00 to 02:30, on 6 October 2024.
        {"Australia/Lord_Howe", {slot({sunday}, 2, 10)}, "2024-10-05T12:00:00+10:30", "2024-10-06T02:30:00+11:00"},
        {"Australia/Lord_Howe", {slot({sunday}, 2, 29)}, "2024-10-05T12:00:00+10:30", "2024-10-06T02:30:00+11:00"},
        {"Australia/Lord_Howe", {slot({sunday}, 2, 30)}, "2024-10-05T12:00:00+10:30", "2024-10-06T02:30:00+11:00"},
        {"Australia/Lord_Howe", {slot({sunday}, 1, 59)}, "2024-10-05T12:00:00+10:30", "2024-10-06T01:59:00+10:30"},
        {"Australia/Lord_Howe", {slot({sunday}, 2, 10)}, "2024-10-06T02:30:00+11:00", "2024-10-13T02:10:00+11:00"},
    });
}

TEST(RefreshScheduleNextFire, RepeatedWallTimesFireAtTheirFirstOccurrenceOnly) {
    expectNextFires({
        // New York falls back from 02:00 to 01:00 on 3 November 2024: 01:xx occurs twice.
        {"America/New_York", {slot({sunday}, 1, 30)}, "2024-11-02T12:00:00-04:00", "2024-11-03T01:30:00-04:00"},
        {"America/New_York", {slot({sunday}, 1, 30)}, "2024-11-03T01:30:00-04:00", "2024-11-10T01:30:00-05:00"},
        {"America/New_York", {slot({sunday}, 1, 30)}, "2024-11-03T01:10:00-05:00", "2024-11-10T01:30:00-05:00"},
        {"America/New_York", {slot({sunday}, 1, 0)}, "2024-11-03T00:59:00-04:00", "2024-11-03T01:00:00-04:00"},
        {"America/New_York", {slot({sunday}, 2, 0)}, "2024-11-03T01:59:00-05:00", "2024-11-03T02:00:00-05:00"},
        // Berlin falls back from 03:00 to 02:00 on 27 October 2024.
        {"Europe/Berlin", {slot({sunday}, 2, 30)}, "2024-10-26T12:00:00+02:00", "2024-10-27T02:30:00+02:00"},
        {"Europe/Berlin", {slot({sunday}, 2, 30)}, "2024-10-27T02:30:00+02:00", "2024-11-03T02:30:00+01:00"},
        {"Europe/Berlin", {slot({sunday}, 2, 30)}, "2024-10-27T02:10:00+01:00", "2024-11-03T02:30:00+01:00"},
        // Lord Howe falls back half an hour, from 02:00 to 01:30, on 7 April 2024.
        {"Australia/Lord_Howe", {slot({sunday}, 1, 45)}, "2024-04-06T12:00:00+11:00", "2024-04-07T01:45:00+11:00"},
        {"Australia/Lord_Howe", {slot({sunday}, 1, 45)}, "2024-04-07T01:45:00+11:00", "2024-04-14T01:45:00+10:30"},
        {"Australia/Lord_Howe", {slot({sunday}, 1, 45)}, "2024-04-07T01:35:00+10:30", "2024-04-14T01:45:00+10:30"},
        {"Australia/Lord_Howe", {slot({sunday}, 2, 0)}, "2024-04-07T01:45:00+10:30", "2024-04-07T02:00:00+10:30"},
    });
}

TEST(RefreshScheduleNextFire, IsTheEarliestSlotTimeStrictlyAfterNow) {
    const std::vector<RefreshScheduleSlot> several = {
        slot({monday}, 9, 0), slot({wednesday, friday}, 17, 30), slot({sunday}, 8, 0)};
    expectNextFires({
        // 3 June 2024 is a Monday.
        {"America/New_York", {slot({monday}, 9, 0)}, "2024-06-03T09:00:00-04:00", "2024-06-10T09:00:00-04:00"},
        {"America/New_York", {slot({monday}, 9, 0)}, "2024-06-03T08:59:59-04:00", "2024-06-03T09:00:00-04:00"},
        {"America/New_York", {slot({monday}, 9, 0)}, "2024-06-03T08:59:59.999999999-04:00",
         "2024-06-03T09:00:00-04:00"},
        {"America/New_York", {slot({monday}, 9, 0)}, "2024-06-03T09:00:00.000000001-04:00",
         "2024-06-10T09:00:00-04:00"},
        {"America/New_York", several, "2024-06-04T10:00:00-04:00", "2024-06-05T17:30:00-04:00"},
        {"America/New_York", several, "2024-06-07T18:00:00-04:00", "2024-06-09T08:00:00-04:00"},
        {"America/New_York", several, "2024-06-09T08:00:00-04:00", "2024-06-10T09:00:00-04:00"},
        // The same slots and instant in another zone give that zone's wall time.
        {"Europe/Berlin", several, "2024-06-04T10:00:00-04:00", "2024-06-05T17:30:00+02:00"},
        {"Australia/Lord_Howe", several, "2024-06-04T10:00:00-04:00", "2024-06-05T17:30:00+10:30"},
        // Weekend midnights, across the end of the year.
        {"Europe/Berlin", {slot({sunday, saturday}, 0, 0)}, "2024-12-31T23:59:00+01:00", "2025-01-04T00:00:00+01:00"},
    });
}

TEST(RefreshScheduleNextFire, SlotsWithoutWeekdaysOrOutsideTheRangesNeverMatch) {
    const char* now = "2024-06-03T08:00:00-04:00";
    expectNextFires({
        {"America/New_York", {}, now, ""},
        {"America/New_York", {slot({}, 9, 0), rawSlot({}, 10, 0)}, now, ""},
        {"America/New_York",
         {rawSlot({0, 8, 9, -1, INT_MIN, INT_MAX}, 9, 0), rawSlot({monday}, 24, 0), rawSlot({monday}, -1, 0),
          rawSlot({monday}, 9, 60), rawSlot({monday}, 9, -1), rawSlot({monday}, INT_MAX, INT_MIN),
          rawSlot({monday}, INT_MIN, INT_MAX)},
         now, ""},
        // A broken slot beside a sound one leaves the sound one working.
        {"America/New_York", {rawSlot({9, monday}, 24, 0), rawSlot({2, 9}, 9, 15)}, now, "2024-06-03T09:15:00-04:00"},
    });
    const RefreshSchedule::Evaluation nothing = RefreshSchedule::evaluate(
        {rawSlot({9}, 24, 99)}, at("2024-06-01T00:00:00Z"), std::nullopt, at(now), *calendarIn("America/New_York"));
    EXPECT_EQ(nothing, RefreshSchedule::Evaluation{});
}

TEST(RefreshScheduleNextFire, StaysWithinTheClockRange) {
    const auto calendar = calendarIn("Australia/Lord_Howe");
    const std::vector<RefreshScheduleSlot> daily = {slot({1, 2, 3, 4, 5, 6, 7}, 12, 0)};
    const TimePoint latest = TimePoint::max();
    const TimePoint earliest = TimePoint::min();
    // No slot time after the last representable one: nothing, rather than a wrapped-around date.
    EXPECT_EQ(RefreshSchedule::evaluate(daily, latest, latest, latest, *calendar), RefreshSchedule::Evaluation{});
    const RefreshSchedule::Evaluation fromEarliest =
        RefreshSchedule::evaluate(daily, earliest, earliest + std::chrono::nanoseconds(1), earliest + std::chrono::hours(48), *calendar);
    ASSERT_TRUE(fromEarliest.nextFireDate.has_value());
    EXPECT_GT(*fromEarliest.nextFireDate, earliest + std::chrono::hours(48));
    EXPECT_TRUE(fromEarliest.missedSinceLastRefresh);
    // An attempt at the far past after a refresh at the far past: centuries have passed since.
    EXPECT_TRUE(
        RefreshSchedule::evaluate(daily, earliest, earliest + std::chrono::nanoseconds(1), at("2024-06-03T12:00:00Z"), *calendar)
            .shouldCatchUpNow);
}

struct MissedCase {
    const char* zone;
    std::vector<RefreshScheduleSlot> slots;
    std::optional<const char*> lastRefresh;
    const char* now;
    bool missed;
};

TEST(RefreshScheduleMissed, CountsSlotTimesAfterTheLastRefreshUpToAndIncludingNow) {
    const std::vector<RefreshScheduleSlot> mondayNine = {slot({monday}, 9, 0)};
    const std::vector<MissedCase> cases = {
        {"America/New_York", mondayNine, "2024-06-03T08:00:00-04:00", "2024-06-03T09:00:00-04:00", true},
        {"America/New_York", mondayNine, "2024-06-03T08:00:00-04:00", "2024-06-03T08:59:00-04:00", false},
        {"America/New_York", mondayNine, "2024-06-03T08:00:00-04:00", "2024-06-03T08:59:59.999999999-04:00", false},
        // A refresh exactly at the slot time covers it.
        {"America/New_York", mondayNine, "2024-06-03T09:00:00-04:00", "2024-06-10T08:59:00-04:00", false},
        {"America/New_York", mondayNine, "2024-06-03T09:00:00-04:00", "2024-06-10T09:00:00-04:00", true},
        {"America/New_York", mondayNine, std::nullopt, "2024-06-20T09:00:00-04:00", false},
        // A last refresh recorded in the future.
        {"America/New_York", mondayNine, "2024-07-01T08:00:00-04:00", "2024-06-20T09:00:00-04:00", false},
        // Only a later slot of the list was missed.
        {"America/New_York", {slot({sunday}, 9, 0), slot({monday}, 7, 0)}, "2024-06-03T06:00:00-04:00",
         "2024-06-03T07:30:00-04:00", true},
        // A slot in the spring gap is missed once its moved time has passed.
        {"America/New_York", {slot({sunday}, 2, 30)}, "2024-03-10T01:00:00-05:00", "2024-03-10T03:00:00-04:00", true},
        {"America/New_York", {slot({sunday}, 2, 30)}, "2024-03-10T01:00:00-05:00", "2024-03-10T01:59:59-05:00", false},
        {"Australia/Lord_Howe", {slot({sunday}, 2, 10)}, "2024-10-06T01:00:00+10:30", "2024-10-06T02:30:00+11:00", true},
        {"Australia/Lord_Howe", {slot({sunday}, 2, 10)}, "2024-10-06T01:00:00+10:30", "2024-10-06T01:59:59+10:30", false},
        // The second pass through a repeated hour is no slot time.
        {"America/New_York", {slot({sunday}, 1, 30)}, "2024-11-03T01:40:00-04:00", "2024-11-03T01:40:00-05:00", false},
        {"Europe/Berlin", {slot({sunday}, 2, 30)}, "2024-10-27T02:40:00+02:00", "2024-10-27T02:40:00+01:00", false},
        {"Europe/Berlin", {slot({sunday}, 2, 30)}, "2024-10-27T02:00:00+02:00", "2024-10-27T02:30:00+02:00", true},
        {"Australia/Lord_Howe", {slot({sunday}, 1, 45)}, "2024-04-07T01:50:00+11:00", "2024-04-07T01:50:00+10:30", false},
        {"Australia/Lord_Howe", {slot({sunday}, 1, 45)}, "2024-04-07T01:40:00+11:00", "2024-04-07T01:45:00+11:00", true},
    };
    for (const MissedCase& c : cases) {
        const std::optional<TimePoint> last = c.lastRefresh ? std::optional(at(*c.lastRefresh)) : std::nullopt;
        const RefreshSchedule::Evaluation evaluation =
            RefreshSchedule::evaluate(c.slots, last, std::nullopt, at(c.now), *calendarIn(c.zone));
        EXPECT_EQ(evaluation.missedSinceLastRefresh, c.missed)
            << c.zone << " last " << c.lastRefresh.value_or("none") << " now " << c.now;
        // With no attempt recorded, a miss is caught up at once.
        EXPECT_EQ(evaluation.shouldCatchUpNow, c.missed) << c.zone << " now " << c.now;
    }
}

struct CatchUpCase {
    const char* name;
    std::optional<const char*> lastRefresh;
    std::optional<const char*> attempt;
    const char* now;
    std::chrono::seconds window;
    bool catchUp;
};

TEST(RefreshScheduleCatchUp, FollowsTheAttemptAndItsRetryWindow) {
    using std::chrono::seconds;
    const seconds standard = RefreshSchedule::catchUpRetryWindow;
    ASSERT_EQ(standard, seconds(1800));
    // Slot Monday 09:00 New York; a refresh at 08:00 and now 12:00 miss it.
    const char* refresh = "2024-06-03T08:00:00-04:00";
    const char* now = "2024-06-03T12:00:00-04:00";
    const std::vector<CatchUpCase> cases = {
        {"no attempt yet", refresh, std::nullopt, now, standard, true},
        {"attempt at the last refresh", refresh, "2024-06-03T08:00:00-04:00", now, seconds(86400), true},
        {"attempt before the last refresh", refresh, "2024-06-03T07:00:00-04:00", now, seconds(86400), true},
        {"attempt ten minutes ago", refresh, "2024-06-03T11:50:00-04:00", now, standard, false},
        {"attempt just inside the window", refresh, "2024-06-03T11:30:00.000000001-04:00", now, standard, false},
        {"attempt exactly one window ago", refresh, "2024-06-03T11:30:00-04:00", now, standard, true},
        {"attempt longer ago", refresh, "2024-06-03T10:00:00-04:00", now, standard, true},
        {"attempt in the future (clock set back)", refresh, "2024-06-03T12:00:00.000000001-04:00", now, standard, true},
        {"attempt at now", refresh, now, now, standard, false},
        {"shorter window", refresh, "2024-06-03T11:50:00-04:00", now, seconds(600), true},
        {"zero window", refresh, now, now, seconds(0), true},
        {"negative window", refresh, "2024-06-03T11:59:00-04:00", now, seconds(-5), true},
        {"window beyond the clock's range", refresh, "2024-06-03T11:50:00-04:00", now, seconds(LLONG_MAX), false},
        {"nothing missed", "2024-06-03T10:00:00-04:00", std::nullopt, now, standard, false},
        {"no refresh yet", std::nullopt, std::nullopt, now, standard, false},
        {"no refresh yet, old attempt", std::nullopt, "2024-06-01T00:00:00Z", now, standard, false},
    };
    const auto calendar = calendarIn("America/New_York");
    for (const CatchUpCase& c : cases) {
        const auto optionalAt = [](std::optional<const char*> text) {
            return text ? std::optional(at(*text)) : std::nullopt;
        };
        const RefreshSchedule::Evaluation evaluation = RefreshSchedule::evaluate(
            {slot({monday}, 9, 0)}, optionalAt(c.lastRefresh), optionalAt(c.attempt), at(c.now), *calendar, c.window);
        EXPECT_EQ(evaluation.shouldCatchUpNow, c.catchUp) << c.name;
        EXPECT_EQ(utcText(evaluation.nextFireDate), utcText(at("2024-06-10T09:00:00-04:00"))) << c.name;
    }
}

TEST(RefreshScheduleCalendar, UserCalendarFollowsTheDefaultZoneWhenMadeAfresh) {
    std::unique_ptr<icu::TimeZone> previous(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Australia/Lord_Howe"));
    const std::unique_ptr<icu::Calendar> lordHowe = RefreshSchedule::userCalendar();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
    const std::unique_ptr<icu::Calendar> newYork = RefreshSchedule::userCalendar();
    icu::TimeZone::setDefault(*previous);

    const std::vector<RefreshScheduleSlot> slots = {slot({monday}, 9, 0)};
    const TimePoint now = at("2024-06-02T12:00:00Z");
    EXPECT_EQ(utcText(RefreshSchedule::evaluate(slots, std::nullopt, std::nullopt, now, *lordHowe).nextFireDate),
              utcText(at("2024-06-03T09:00:00+10:30")));
    EXPECT_EQ(utcText(RefreshSchedule::evaluate(slots, std::nullopt, std::nullopt, now, *newYork).nextFireDate),
              utcText(at("2024-06-03T09:00:00-04:00")));
}

}  // namespace
}  // namespace outlayer
