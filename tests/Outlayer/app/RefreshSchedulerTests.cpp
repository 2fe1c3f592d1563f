/*
 * Drives RefreshScheduler over a real AppState through SchedulerHarness, whose clock is
 * systemTime, whose timers fire only when a test calls their action, and whose refresh blocks
 * until finishRefresh releases its latch. Most tests store slots and a last refresh time, call
 * reschedule or a wake, session-resume or clock-change handler, then settle so the keyring answers
 * and the scheduler's fire check finish. The cases cover arming the next slot, skipping fires
 * while busy or without secrets, catching up on missed slots with a 30-minute retry throttle, and
 * the day rollover timer that rereads the dashboard. Each test or table case builds its own
 * harness.
 */
#include "SchedulerTestSupport.h"

#include "OutlayerKit/refresh/RefreshScheduleSlot.h"
#include "OutlayerKit/storage/KeychainError.h"

#include <gtest/gtest.h>

namespace outlayer::test {
namespace {

using namespace std::chrono_literals;
using Time = AppState::Time;

// The harness's clock reads Wednesday 2024-05-01 10:00:00 UTC.
const Time kWednesday10 = Time(std::chrono::seconds(1714557600));

// In ICU's Sunday-first numbering weekday 4 is Wednesday, the harness clock's day.
RefreshScheduleSlot wednesdayAt(int hour, int minute) { return RefreshScheduleSlot({4}, hour, minute); }

// The interval is the fire time minus now, with a one-second floor: 400 ms before the 10:00 slot,
// nextRefreshAt stays 10:00 but the timer waits 1 s. A slot with no weekday never comes, so no
// time is set and no timer exists.
TEST(RefreshScheduler, ArmsOneTimerForTheNextSlotAtLeastASecondAway) {
    struct Case {
        const char* name;
        std::vector<RefreshScheduleSlot> schedule;
        Time now;
        std::optional<Time> expectedFire;
        std::chrono::milliseconds expectedInterval;
    };
    const std::vector<Case> cases = {
        {"an hour ahead", {wednesdayAt(11, 0)}, kWednesday10, kWednesday10 + 1h, 1h},
        {"the earliest of two slots", {wednesdayAt(12, 0), wednesdayAt(10, 30)}, kWednesday10, kWednesday10 + 30min, 30min},
        {"less than a second away", {wednesdayAt(10, 0)}, kWednesday10 - 400ms, kWednesday10, 1s},
        {"no weekday", {RefreshScheduleSlot({}, 9, 0)}, kWednesday10, std::nullopt, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerHarness h;
        h.settings->setRefreshSlots(c.schedule);
        // A last refresh at now means no slot was missed, so no catch-up interferes with plain
        // arming.
        h.settings->setLastRefreshAt(c.now);
        h.systemTime = c.now;
        h.scheduler->reschedule();
        h.settle();
        EXPECT_EQ(h.state->nextRefreshAt(), c.expectedFire);
        if (c.expectedFire) {
            ASSERT_NE(h.refreshTimers.live(), nullptr);
            EXPECT_EQ(h.refreshTimers.live()->interval, c.expectedInterval);
        } else {
            EXPECT_EQ(h.refreshTimers.liveCount(), 0u);
        }
    }
}

TEST(RefreshScheduler, RearmingReplacesTheArmedTimer) {
    SchedulerHarness h;
    h.settings->setRefreshSlots({wednesdayAt(11, 0)});
    h.settings->setLastRefreshAt(kWednesday10);
    h.scheduler->reschedule();
    h.settle();
    h.scheduler->reschedule();
    h.settle();
    // Rescheduling builds a new timer and destroys the old handle, whose destructor marks it dead:
    // two made, one live.
    EXPECT_EQ(h.refreshTimers.all.size(), 2u);
    EXPECT_EQ(h.refreshTimers.liveCount(), 1u);
}

TEST(RefreshScheduler, ATimerFireRefreshesAndArmsAgainOnlyAfterTheRefreshEnds) {
    SchedulerHarness h;
    h.settings->setRefreshSlots({wednesdayAt(11, 0), wednesdayAt(12, 0)});
    h.settings->setLastRefreshAt(kWednesday10);
    h.scheduler->reschedule();
    h.settle();

    // At 11:00 the timer fires; while the refresh runs there is no timer and nextRefreshAt keeps
    // 11:00. Once it ends, the next slot is 12:00, one hour from systemTime.
    h.systemTime = kWednesday10 + 1h;
    h.fireRefreshTimer();
    EXPECT_EQ(h.refreshesStarted, 1);
    EXPECT_EQ(h.refreshTimers.liveCount(), 0u) << "no timer while the scheduled refresh runs";
    EXPECT_EQ(h.state->nextRefreshAt(), kWednesday10 + 1h) << "keeps its value during the run";
    EXPECT_EQ(h.settings->lastCatchUpAttemptAt(), std::nullopt) << "a timer fire is no catch-up";
    EXPECT_EQ(h.state->keychainTelemetry(), KeychainTelemetryGate{});

    h.finishRefresh();
    EXPECT_EQ(h.state->nextRefreshAt(), kWednesday10 + 2h);
    ASSERT_NE(h.refreshTimers.live(), nullptr);
    EXPECT_EQ(h.refreshTimers.live()->interval, 1h);
}

// A refresh that runs, or one still reading its secrets from a slow keyring, makes a fire skip:
// logged, never refused with a sentence, and armed for the next slot.
TEST(RefreshScheduler, AFireWhileARefreshRunsOrStartsIsSkippedAndArmsForTheNextSlot) {
    // Busy is either the isRefreshing flag set directly or a manual refresh whose secret fetch the
    // keyring holds; the held case is released at the end so that refresh runs to completion
    // inside the iteration.
    for (const bool stillReadingSecrets : {false, true}) {
        SCOPED_TRACE(stillReadingSecrets ? "a refresh reading its secrets" : "a refresh running");
        SchedulerHarness h;
        h.settings->setRefreshSlots({wednesdayAt(11, 0), wednesdayAt(12, 0)});
        h.settings->setLastRefreshAt(kWednesday10);
        h.scheduler->reschedule();
        h.settle();
        h.state->setCurrentRefreshStatus("Refreshing 1 of 2…");
        bool manualEnded = false;
        if (stillReadingSecrets) {
            h.secrets->hold(MemorySecretsStore::heldFetches);
            QCoro::connect(h.state->refresh(), h.state.get(), [&] { manualEnded = true; });
            ASSERT_TRUE(testing::waitUntil([&] { return h.secrets->waiting() > 0; }));
        } else {
            h.state->setIsRefreshing(true);
        }

        // One second past 11:00, so the next slot computed is 12:00.
        h.systemTime = kWednesday10 + 1h + 1s;
        h.fireRefreshTimer();
        EXPECT_EQ(h.refreshesStarted, 0);
        EXPECT_EQ(h.linesStartingWith("scheduled refresh skipped: a refresh is already running").size(), 1u);
        EXPECT_EQ(h.state->lastError(), std::nullopt) << "a skipped fire is never shown";
        EXPECT_EQ(h.settings->lastCatchUpAttemptAt(), std::nullopt);
        EXPECT_EQ(h.state->currentRefreshStatus(), "Refreshing 1 of 2…") << "a busy skip changes no status";
        EXPECT_EQ(h.state->nextRefreshAt(), kWednesday10 + 2h);
        EXPECT_EQ(h.refreshTimers.liveCount(), 1u);

        if (stillReadingSecrets) {
            h.secrets->release();
            ASSERT_TRUE(testing::waitUntil([&] { return manualEnded; }));
        }
    }
}

TEST(RefreshScheduler, FiresWithoutUsableSecretsAreSkippedWithAStatusAndArmAgain) {
    struct Case {
        const char* name;
        bool storeSecrets;
        std::function<void(SchedulerHarness&)> breakKeyring;
        const char* logPrefix;
    };
    // Without stored secrets, or with a failing key read whose status appears in the log line, the
    // fire is skipped; with one slot the next fire is the same slot a week later, 11:00 plus 7 ×
    // 24 h.
    const std::vector<Case> cases = {
        {"no secrets", false, nullptr, "scheduled refresh skipped: secrets not configured"},
        {"keyring unreadable", true,
         [](SchedulerHarness& h) { h.secrets->fail(SecretItem::apiKey, -25293); },
         "scheduled refresh skipped: keychain status -25293"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerHarness h(c.storeSecrets);
        h.settings->setRefreshSlots({wednesdayAt(11, 0)});
        h.settings->setLastRefreshAt(kWednesday10);
        h.scheduler->reschedule();
        h.settle();
        if (c.breakKeyring) {
            c.breakKeyring(h);
        }
        // Cleared so the non-empty check proves the skip wrote a status.
        h.state->setCurrentRefreshStatus("");
        h.systemTime = kWednesday10 + 1h + 1s;
        h.fireRefreshTimer();
        EXPECT_EQ(h.refreshesStarted, 0);
        EXPECT_EQ(h.linesStartingWith(c.logPrefix).size(), 1u);
        EXPECT_FALSE(h.state->currentRefreshStatus().empty());
        EXPECT_EQ(h.refreshTimers.liveCount(), 1u);
        EXPECT_EQ(h.state->nextRefreshAt(), kWednesday10 + 1h + 7 * 24h);
    }
}

TEST(RefreshScheduler, AWakeAfterAMissedSlotCatchesUpAtOnce) {
    SchedulerHarness h;
    // With the 09:00 slot passed a day after the last refresh, a wake starts a refresh at once and
    // records the attempt time before it begins.
    h.missASlot();

    h.scheduler->handleWake();

    h.settle();
    EXPECT_EQ(h.refreshesStarted, 1);
    ASSERT_EQ(h.catchUpAttemptAtStart.size(), 1u);
    EXPECT_EQ(h.catchUpAttemptAtStart[0], kWednesday10) << "recorded before the refresh starts";
    EXPECT_EQ(h.refreshTimers.liveCount(), 0u);
    EXPECT_TRUE(h.scheduler->dayRolloverTimerArmed());

    h.finishRefresh();
    EXPECT_EQ(h.refreshTimers.liveCount(), 1u);
    // After the catch-up the next slot is next Wednesday 09:00, i.e. 10:00 − 1 h + 7 days.
    EXPECT_EQ(h.state->nextRefreshAt(), kWednesday10 - 1h + 7 * 24h);
}

TEST(RefreshScheduler, AFailedCatchUpIsRetriedOnlyAfterThirtyMinutesAndTheThrottleIsLoggedOnce) {
    SchedulerHarness h;
    // A failing refresh leaves lastRefreshAt untouched, so the slot still counts as missed at
    // every later wake.
    h.refreshSucceeds = false;
    h.missASlot();

    h.scheduler->handleWake();

    h.settle();
    h.finishRefresh();
    ASSERT_EQ(h.refreshesStarted, 1);

    // Wakes 5, 10 and 29 minutes after the attempt fall inside the 30-minute window: none
    // refreshes, and the throttle is logged once for all three.
    for (const auto later : {5min, 10min, 29min}) {
        h.systemTime = kWednesday10 + later;
        h.scheduler->handleWake();
        h.settle();
    }
    EXPECT_EQ(h.refreshesStarted, 1);
    const auto throttled = h.linesStartingWith("scheduled catch-up throttled");
    ASSERT_EQ(throttled.size(), 1u);
    EXPECT_NE(throttled[0].find("300"), std::string::npos) << throttled[0];

    // At exactly 30 minutes the retry goes ahead, here via a session resume, so resumes catch up
    // as well.
    h.systemTime = kWednesday10 + 30min;
    h.scheduler->handleSessionResume();
    h.settle();
    EXPECT_EQ(h.refreshesStarted, 2);
    h.finishRefresh();
}

TEST(RefreshScheduler, AScheduleEditNeverCatchesUp) {
    SchedulerHarness h;
    h.missASlot();
    h.scheduler->reschedule();
    h.settle();
    EXPECT_EQ(h.refreshesStarted, 0);
    EXPECT_EQ(h.refreshTimers.liveCount(), 1u);
    EXPECT_TRUE(h.linesStartingWith("scheduled catch-up throttled").empty());
}

// Armed at 10:00 the first rollover waits 14 h, to the next UTC midnight. When it fires, only a
// snapshot fetched before the new UTC day is reloaded, then a 24 h timer is armed; the wait covers
// that rearm, which happens after the action returns.
TEST(RefreshScheduler, TheDayRolloverRereadsOnlyADashboardOfAnEarlierUtcDay) {
    struct Case {
        const char* name;
        std::optional<Time> fetchedAt;
        int expectedLoads;
    };
    const std::vector<Case> cases = {
        {"fetched yesterday", kWednesday10 - 24h, 1},
        {"already fetched on the new day (the clock moved)", kWednesday10 + 14h + 1min, 0},
        {"never fetched", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerHarness h;
        DashboardSnapshot snapshot = h.state->snapshot();
        snapshot.fetchedAt = c.fetchedAt;
        h.state->setSnapshot(snapshot);

        h.scheduler->armDayRolloverTimer();
        ASSERT_NE(h.dayTimers.live(), nullptr);
        EXPECT_EQ(h.dayTimers.live()->interval, 14h) << "until the next UTC midnight";
        h.systemTime = kWednesday10 + 14h;
        h.dayTimers.live()->action();
        ASSERT_TRUE(testing::waitUntil([&] { return h.dayTimers.all.size() == 2; }));
        EXPECT_EQ(h.displayLoads, c.expectedLoads);
        EXPECT_EQ(h.dayTimers.liveCount(), 1u);
        EXPECT_EQ(h.dayTimers.live()->interval, 24h);
    }
}

TEST(RefreshScheduler, AClockChangeCatchesUpAndRearmsTheDayTimer) {
    SchedulerHarness h;
    h.missASlot();
    h.scheduler->armDayRolloverTimer();
    // At 23:00 a clock change catches up the missed slot and rearms the day timer for the hour
    // left to midnight.
    h.systemTime = kWednesday10 + 13h;
    h.scheduler->handleClockChange();
    h.settle();
    EXPECT_EQ(h.refreshesStarted, 1);
    ASSERT_NE(h.dayTimers.live(), nullptr);
    EXPECT_EQ(h.dayTimers.live()->interval, 1h);
    h.finishRefresh();
}

TEST(RefreshScheduler, TimersOutlivingTheSchedulerDoNothing) {
    SchedulerHarness h;
    h.settings->setRefreshSlots({wednesdayAt(11, 0)});
    h.settings->setLastRefreshAt(kWednesday10);
    h.scheduler->reschedule();
    h.settle();
    // The action is copied out before the scheduler is destroyed; running it afterwards, then the
    // loop, must start no refresh.
    const std::function<void()> action = h.refreshTimers.live()->action;
    h.scheduler.reset();
    action();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.refreshesStarted, 0);
}

}  // namespace
}  // namespace outlayer::test
