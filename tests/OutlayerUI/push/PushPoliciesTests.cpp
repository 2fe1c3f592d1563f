/*
 * Checks the push-handling policies. PushCoalescer decides whether an incoming push syncs now, is
 * ignored, or is deferred to the end of a running refresh. apsEnvironmentFromEntitlement parses
 * the push environment value, and PushStatusText words the registration state and the age of the
 * last push. Coalescer scenarios are Step lists replayed by play on one fresh coalescer, with
 * times given as offsets from a fixed start.
 */
#include "OutlayerUI/push/ApsEnvironment.h"
#include "OutlayerUI/push/PushCoalescer.h"
#include "OutlayerUI/push/PushStatusText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using namespace std::chrono;
using Decision = PushCoalescer::Decision;
using TimePoint = PushCoalescer::TimePoint;

const TimePoint t0 = sys_days{2026y / 3 / 2} + 9h;

// One push or run end at an offset from t0, and what the coalescer answers.
struct Step {
    // push and pushWhileRunning call decide, runEnd calls runEnded, and loadDone calls noteSync.
    enum Kind { push, pushWhileRunning, runEnd, loadDone } kind;
    milliseconds at;
    int expected;  // a Decision for pushes, 1 or 0 for run ends; ignored for loads
};

// Steps run in order on one coalescer, so each sees the state earlier steps left behind. Offsets
// need not increase, which the clock-change scenario relies on.
void play(const std::vector<Step>& steps) {
    PushCoalescer coalescer;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        const TimePoint now = t0 + step.at;
        switch (step.kind) {
        case Step::push:
        case Step::pushWhileRunning:
            EXPECT_EQ(static_cast<int>(coalescer.decide(now, step.kind == Step::pushWhileRunning)), step.expected);
            break;
        case Step::runEnd:
            EXPECT_EQ(coalescer.runEnded(now) ? 1 : 0, step.expected);
            break;
        case Step::loadDone:
            coalescer.noteSync(now);
            break;
        }
    }
}

constexpr int sync = static_cast<int>(Decision::sync);
constexpr int ignore = static_cast<int>(Decision::ignore);
constexpr int deferred = static_cast<int>(Decision::deferToRunEnd);

TEST(PushCoalescer, LetsOneReadThroughPerWindow) {
    // The window is two seconds from the last sync and inclusive at its end. 1999 ms after the
    // read is still ignored, while 2000 ms syncs and restarts the window, so 3000 ms is ignored
    // again.
    play({{Step::push, 0ms, sync}, {Step::push, 1900ms, ignore}, {Step::push, 1999ms, ignore},
          {Step::push, 2000ms, sync}, {Step::push, 3000ms, ignore}});
    play({{Step::push, 0ms, sync}, {Step::push, 2500ms, sync}});
}

TEST(PushCoalescer, PushesDuringARunAreOneReadAtItsEnd) {
    // Every push during a run is deferred. The first run end returns true and counts as the read
    // at 6000 ms, so the second returns false, 7000 ms is ignored and 8000 ms syncs. In the second
    // list the deferred push at 1000 ms leaves the read at 0, so 1500 ms is ignored. The run end
    // at 2500 ms reads, so 4400 ms is ignored and 4500 ms syncs.
    play({{Step::pushWhileRunning, 0ms, deferred},
          {Step::pushWhileRunning, 100ms, deferred},
          {Step::pushWhileRunning, 5000ms, deferred},
          {Step::runEnd, 6000ms, 1},
          {Step::runEnd, 6100ms, 0},
          {Step::push, 7000ms, ignore},
          {Step::push, 8000ms, sync}});
    // A run without pushes owes nothing; deferring never moves the last read.
    play({{Step::push, 0ms, sync}, {Step::runEnd, 500ms, 0}, {Step::pushWhileRunning, 1000ms, deferred},
          {Step::push, 1500ms, ignore}, {Step::runEnd, 2500ms, 1}, {Step::push, 4400ms, ignore},
          {Step::push, 4500ms, sync}});
}

TEST(PushCoalescer, LoadsAndClockChangesMoveTheWindow) {
    // noteSync starts a window like a read, so 1000 ms later is ignored and 2000 ms syncs. With
    // the clock set back, the push at 5000 ms becomes the new read, so 6000 ms falls inside its
    // window.
    play({{Step::loadDone, 0ms, 0}, {Step::push, 1000ms, ignore}, {Step::push, 2000ms, sync}});
    // The clock set back before the last read: the push goes through and the window starts again.
    play({{Step::push, 10000ms, sync}, {Step::push, 5000ms, sync}, {Step::push, 6000ms, ignore}});
}

TEST(PushCoalescer, StartsEmptyAndComparesBothFields) {
    PushCoalescer a;
    EXPECT_EQ(a.lastSyncAt, std::nullopt);
    EXPECT_FALSE(a.syncOwedAfterRun);
    PushCoalescer b;
    // A push while running records a debt but no read, so b now differs from a.
    b.decide(t0, true);
    EXPECT_NE(a, b);
    // Paying the debt at t0 clears it and records t0 as the last read, the same state noteSync
    // gives a. The equality below therefore needs both fields to match.
    EXPECT_TRUE(b.runEnded(t0));
    a.noteSync(t0);
    EXPECT_EQ(a, b);
}

TEST(ApsEnvironment, ExactRawValuesOnly) {
    EXPECT_EQ(apsEnvironmentFromEntitlement("development"), ApsEnvironment::development);
    EXPECT_EQ(apsEnvironmentFromEntitlement("production"), ApsEnvironment::production);
    // Only the exact lower-case words map. Different case, surrounding spaces, empty or absent
    // input give nothing.
    EXPECT_EQ(apsEnvironmentFromEntitlement("Production"), std::nullopt);
    EXPECT_EQ(apsEnvironmentFromEntitlement(" production"), std::nullopt);
    EXPECT_EQ(apsEnvironmentFromEntitlement(""), std::nullopt);
    EXPECT_EQ(apsEnvironmentFromEntitlement(std::nullopt), std::nullopt);
    // Each environment's raw value converts back to that same environment.
    for (const ApsEnvironment environment : allApsEnvironments) {
        EXPECT_EQ(apsEnvironment(rawValue(environment)), environment);
    }
}

TEST(PushStatusText, RegistrationStateTexts) {
    EXPECT_EQ(PushStatusText::text(PushRegistrationState::notRegistered()), "Off — Outlayer updates when you open it.");
    EXPECT_EQ(PushStatusText::text(PushRegistrationState::pending()), "Setting up…");
    EXPECT_EQ(PushStatusText::text(PushRegistrationState::registered()), "Registered with the push service.");
    EXPECT_EQ(PushStatusText::text(PushRegistrationState::conflict()),
              "This computer is registered to a different Outlayer account. Clear it below, or from that account in "
              "the web app.");
    // A failed state shows its message verbatim, even when empty, and failures with different
    // messages compare unequal.
    EXPECT_EQ(PushStatusText::text(PushRegistrationState::failed("No API key.")), "No API key.");
    EXPECT_EQ(PushStatusText::text(PushRegistrationState::failed("")), "");
    EXPECT_NE(PushRegistrationState::failed("a"), PushRegistrationState::failed("b"));
}

TEST(PushStatusText, LastPushInTheLargestWholeCalendarUnit) {
    // createTimeZone hands back an owned pointer, released here by unique_ptr.
    const std::unique_ptr<icu::TimeZone> berlin(icu::TimeZone::createTimeZone("Europe/Berlin"));
    const icu::Locale en("en_US");
    const TimePoint now = sys_days{2026y / 3 / 29} + 12h;  // 14:00, the day the clocks went forward
    struct Case {
        const char* name;
        std::optional<TimePoint> last;
        std::optional<std::string> text;
    };
    // Under a minute, or in the future, reads as just now. Beyond that the largest whole unit is
    // counted in the Berlin calendar: 23 hours back across the clock change is the same wall time
    // on the previous day, hence one day.
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt},
        {"in the future", now + 5min, "Last update received just now."},
        {"59.9 seconds", now - 59900ms, "Last update received just now."},
        {"60 seconds", now - 60s, "Last update received 1 minute ago."},
        {"59 minutes 59 seconds", now - 59min - 59s, "Last update received 59 minutes ago."},
        {"3 hours", now - 3h - 20min, "Last update received 3 hours ago."},
        {"a day by the wall clock, 23 hours by the clock", now - 23h, "Last update received 1 day ago."},
        {"6 days", now - 24h * 6 - 1h, "Last update received 6 days ago."},
        {"2 weeks", now - 24h * 15, "Last update received 2 weeks ago."},
        {"2 months", sys_days{2026y / 1 / 20} + 12h, "Last update received 2 months ago."},
        {"1 year", sys_days{2025y / 3 / 1} + 12h, "Last update received 1 year ago."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PushStatusText::lastPushText(c.last, now, *berlin, en), c.text);
    }
    // The locale changes only the relative phrase, and the sentence around it stays English.
    EXPECT_EQ(PushStatusText::lastPushText(now - 3h, now, *berlin, icu::Locale("de_DE")),
              "Last update received vor 3 Stunden.");
}

}  // namespace
}  // namespace outlayer
