#include "OutlayerKit/refresh/ServerDay.h"
#include "ScheduleTestTimes.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>

namespace outlayer {
namespace {

using test::at;
using test::TimePoint;
using test::utcText;

TEST(ServerDay, NextDayStartIsTheFollowingUTCMidnight) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"2024-06-03T00:00:00Z", "2024-06-04T00:00:00Z"},
        {"2024-06-03T00:00:00.000000001Z", "2024-06-04T00:00:00Z"},
        {"2024-06-03T23:59:59.999999999Z", "2024-06-04T00:00:00Z"},
        {"2024-02-28T12:00:00Z", "2024-02-29T00:00:00Z"},
        {"2024-12-31T23:00:00Z", "2025-01-01T00:00:00Z"},
        // Late evening in New York is already the next UTC day.
        {"2024-06-03T21:00:00-04:00", "2024-06-05T00:00:00Z"},
        {"2024-06-03T09:00:00+10:30", "2024-06-03T00:00:00Z"},
        {"1969-12-31T23:59:59Z", "1970-01-01T00:00:00Z"},
        {"1970-01-01T00:00:00Z", "1970-01-02T00:00:00Z"},
    };
    for (const auto& [date, expected] : cases) {
        EXPECT_EQ(utcText(ServerDay::nextDayStart(at(date))), expected) << date;
    }
    // No midnight after the clock's last day: the last time it can hold, not a wrapped-around one.
    EXPECT_EQ(ServerDay::nextDayStart(TimePoint::max()), TimePoint::max());
    EXPECT_GT(ServerDay::nextDayStart(TimePoint::min()), TimePoint::min());
}

TEST(ServerDay, EarlierDayComparesUTCDaysWhateverTheLocalZone) {
    struct Case {
        std::optional<const char*> date;
        const char* than;
        bool earlier;
    };
    const std::vector<Case> cases = {
        {"2024-06-03T23:59:59Z", "2024-06-04T00:00:00Z", true},
        {"2024-06-03T00:00:00Z", "2024-06-03T23:59:59.999999999Z", false},
        {"2024-06-04T00:00:00Z", "2024-06-03T23:59:59Z", false},
        {"2024-06-03T12:00:00Z", "2024-06-03T12:00:00Z", false},
        {"2023-06-03T12:00:00Z", "2024-06-03T12:00:00Z", true},
        {"1969-12-31T23:59:59.999999999Z", "1970-01-01T00:00:00Z", true},
        // Both on 3 June in Lord Howe, but 2 and 3 June in UTC.
        {"2024-06-03T09:00:00+10:30", "2024-06-03T11:00:00+10:30", true},
        // Different days in New York, the same UTC day.
        {"2024-06-03T21:00:00-04:00", "2024-06-04T19:00:00-04:00", false},
        {std::nullopt, "2024-06-03T12:00:00Z", false},
    };
    // Neither the process's zone nor ICU's default may take part.
    std::unique_ptr<icu::TimeZone> previous(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Australia/Lord_Howe"));
    const char* previousTZ = std::getenv("TZ");
    const std::string savedTZ = previousTZ ? previousTZ : "";
    ::setenv("TZ", "Pacific/Kiritimati", 1);
    ::tzset();
    for (const Case& c : cases) {
        const std::optional<TimePoint> date = c.date ? std::optional(at(*c.date)) : std::nullopt;
        EXPECT_EQ(ServerDay::isEarlierDay(date, at(c.than)), c.earlier) << c.date.value_or("none") << " than " << c.than;
    }
    if (previousTZ) {
        ::setenv("TZ", savedTZ.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    icu::TimeZone::setDefault(*previous);
}

}  // namespace
}  // namespace outlayer
