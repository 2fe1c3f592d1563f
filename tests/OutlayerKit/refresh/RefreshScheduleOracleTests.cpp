// Checks the schedule against an independent implementation: Python's zoneinfo over the system's
// time zone data, run live on a few hundred generated cases that crowd around clock changes.
#include "OutlayerKit/refresh/RefreshSchedule.h"
#include "ScheduleTestTimes.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>

namespace outlayer {
namespace {

using test::TimePoint;

struct Zone {
    const char* name;
    int firstYear;
    int lastYear;
};

// Lord Howe changes by 30 minutes; São Paulo (until 2019) changed at midnight, so a whole hour of
// Sunday was skipped and an hour of Saturday night repeated.
const std::vector<Zone> zones = {
    {"America/New_York", 2010, 2030},
    {"Europe/Berlin", 2010, 2030},
    {"Australia/Lord_Howe", 2010, 2030},
    {"America/Sao_Paulo", 2012, 2018},
};

std::int64_t yearStart(int year) {
    using namespace std::chrono;
    return duration_cast<seconds>(sys_days{std::chrono::year{year} / January / 1}.time_since_epoch()).count();
}

std::vector<std::int64_t> transitions(const Zone& zone) {
    std::unique_ptr<icu::TimeZone> timeZone(icu::TimeZone::createTimeZone(zone.name));
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(timeZone.get());
    std::vector<std::int64_t> found;
    if (basic == nullptr) {
        return found;
    }
    icu::TimeZoneTransition transition;
    UDate from = static_cast<UDate>(yearStart(zone.firstYear)) * 1000.0;
    const UDate end = static_cast<UDate>(yearStart(zone.lastYear + 1)) * 1000.0;
    while (basic->getNextTransition(from, false, transition) && transition.getTime() < end) {
        from = transition.getTime();
        found.push_back(static_cast<std::int64_t>(from / 1000.0));
    }
    return found;
}

struct OracleCase {
    std::string zone;
    std::int64_t now = 0;
    std::optional<std::int64_t> lastRefresh;
    std::optional<std::int64_t> attempt;
    std::int64_t window = 1800;
    std::vector<RefreshScheduleSlot> slots;

    std::string line() const {
        std::ostringstream out;
        const auto time = [&](std::optional<std::int64_t> t) { return t ? std::to_string(*t) : std::string("-"); };
        out << zone << ' ' << now << ' ' << time(lastRefresh) << ' ' << time(attempt) << ' ' << window << ' ';
        if (slots.empty()) {
            out << '-';
        }
        for (std::size_t i = 0; i < slots.size(); ++i) {
            out << (i ? ";" : "");
            bool first = true;
            for (const int day : slots[i].weekdays) {
                out << (first ? "" : ",") << day;
                first = false;
            }
            out << '@' << slots[i].hour << ':' << slots[i].minute;
        }
        return out.str();
    }
};

std::vector<OracleCase> generateCases(std::size_t count) {
    std::mt19937_64 random(20240603);
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    std::vector<std::vector<std::int64_t>> changes;
    for (const Zone& zone : zones) {
        changes.push_back(transitions(zone));
    }
    constexpr std::int64_t day = 86400;
    std::vector<OracleCase> cases;
    while (cases.size() < count) {
        const std::size_t z = static_cast<std::size_t>(uniform(0, std::int64_t(zones.size()) - 1));
        OracleCase c;
        c.zone = zones[z].name;
        if (!changes[z].empty() && chance(0.7)) {
            const auto& near = changes[z];
            c.now = near[static_cast<std::size_t>(uniform(0, std::int64_t(near.size()) - 1))] + uniform(-2 * day, 2 * day);
        } else {
            c.now = uniform(yearStart(zones[z].firstYear), yearStart(zones[z].lastYear + 1) - 1);
        }
        if (chance(0.5)) {
            c.now -= c.now % 60;
        }
        const std::int64_t slotCount = chance(0.05) ? 0 : uniform(1, 4);
        for (std::int64_t i = 0; i < slotCount; ++i) {
            RefreshScheduleSlot slot;
            if (!chance(0.1)) {
                for (int weekday = 1; weekday <= 7; ++weekday) {
                    if (chance(weekday == 1 || weekday == 7 ? 0.5 : 0.25)) {
                        slot.weekdays.insert(weekday);
                    }
                }
            }
            static const int changeHours[] = {0, 1, 2, 3, 23};
            slot.hour = chance(0.75) ? changeHours[uniform(0, 4)] : int(uniform(0, 23));
            static const int roundMinutes[] = {0, 15, 30, 45, 59};
            slot.minute = chance(0.5) ? roundMinutes[uniform(0, 4)] : int(uniform(0, 59));
            c.slots.push_back(slot);
        }
        if (chance(0.15)) {
            c.lastRefresh = std::nullopt;
        } else if (chance(0.1)) {
            c.lastRefresh = c.now + uniform(0, 3 * day);
        } else {
            c.lastRefresh = c.now - uniform(0, 10 * day);
        }
        c.window = chance(0.7) ? 1800 : uniform(0, 7200);
        const double pick = std::uniform_real_distribution<double>(0, 1)(random);
        const std::int64_t base = c.lastRefresh.value_or(c.now - day);
        if (pick < 0.25) {
            c.attempt = std::nullopt;
        } else if (pick < 0.35) {
            c.attempt = base;
        } else if (pick < 0.45) {
            c.attempt = base - uniform(1, 2 * day);
        } else if (pick < 0.55) {
            c.attempt = c.now + uniform(1, 7200);
        } else if (pick < 0.65) {
            c.attempt = c.now - c.window;
        } else {
            c.attempt = c.now - uniform(0, 2 * c.window);
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

std::string ours(const OracleCase& c) {
    const auto at = [](std::int64_t s) { return TimePoint{std::chrono::seconds{s}}; };
    const auto optionalAt = [&](std::optional<std::int64_t> s) { return s ? std::optional(at(*s)) : std::nullopt; };
    const RefreshSchedule::Evaluation evaluation = RefreshSchedule::evaluate(
        c.slots, optionalAt(c.lastRefresh), optionalAt(c.attempt), at(c.now), *test::calendarIn(c.zone.c_str()),
        std::chrono::seconds{c.window});
    std::string next = "-";
    if (evaluation.nextFireDate) {
        next = std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(evaluation.nextFireDate->time_since_epoch()).count());
    }
    return next + " " + (evaluation.missedSinceLastRefresh ? "1" : "0") + " " + (evaluation.shouldCatchUpNow ? "1" : "0");
}

TEST(RefreshScheduleOracle, AgreesWithPythonZoneinfoOnGeneratedCases) {
    const std::filesystem::path python = "/usr/bin/python3";
    ASSERT_TRUE(std::filesystem::exists(python)) << "Debian's python3 is needed for the oracle";
    const std::vector<OracleCase> cases = generateCases(600);
    std::string input;
    for (const OracleCase& c : cases) {
        input += c.line() + "\n";
    }
    const test::CommandResult result =
        test::runProgram({python.string(), test::fixturePath("refresh/schedule_oracle.py").string()}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::istringstream answers(result.out);
    std::size_t compared = 0, mismatches = 0, gaps = 0, folds = 0, missed = 0, catchUps = 0, noFire = 0;
    for (const OracleCase& c : cases) {
        std::string next, missedFlag, catchUpFlag;
        std::size_t gapCount = 0, foldCount = 0;
        ASSERT_TRUE(answers >> next >> missedFlag >> catchUpFlag >> gapCount >> foldCount) << "oracle answered "
                                                                                           << compared << " cases";
        const std::string expected = next + " " + missedFlag + " " + catchUpFlag;
        const std::string actual = ours(c);
        if (actual != expected && ++mismatches <= 10) {
            ADD_FAILURE() << c.line() << "\n  oracle: " << expected << "\n  ours:   " << actual;
        }
        ++compared;
        gaps += gapCount;
        folds += foldCount;
        missed += missedFlag == "1";
        catchUps += catchUpFlag == "1";
        noFire += next == "-";
    }
    EXPECT_EQ(mismatches, 0u);
    // The generated cases must reach what they are there to check.
    EXPECT_EQ(compared, cases.size());
    EXPECT_GE(gaps, 15u);
    EXPECT_GE(folds, 15u);
    EXPECT_GE(missed, 100u);
    EXPECT_GE(catchUps, 50u);
    EXPECT_GE(missed - catchUps, 20u);
    EXPECT_GE(noFire, 10u);
    std::cout << "compared " << compared << " cases: " << gaps << " skipped and " << folds
              << " repeated slot times, " << missed << " missed, " << catchUps << " catch-ups\n";
}

}  // namespace
}  // namespace outlayer
