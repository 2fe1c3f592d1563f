#pragma once

// A scheduler over a real state object, with a clock the test moves, timers the test fires and a
// refresh that runs until the test lets it end.

#include "AppStateTestSupport.h"
#include "Outlayer/app/RefreshScheduler.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>
#include <vector>

namespace outlayer::test {

// Timers that fire only when told; each remembers its interval.
struct FakeTimers {
    struct Armed {
        std::chrono::milliseconds interval;
        std::function<void()> action;
        bool live = true;
    };

    class Handle final : public OneShotTimer {
    public:
        explicit Handle(std::shared_ptr<Armed> armed) : armed_(std::move(armed)) {}
        ~Handle() override { armed_->live = false; }

    private:
        std::shared_ptr<Armed> armed_;
    };

    std::vector<std::shared_ptr<Armed>> all;

    OneShotTimerFactory factory() {
        return [this](std::chrono::milliseconds interval, std::function<void()> action) {
            all.push_back(std::make_shared<Armed>(Armed{interval, std::move(action)}));
            return std::make_unique<Handle>(all.back());
        };
    }

    std::size_t liveCount() const {
        std::size_t count = 0;
        for (const auto& timer : all) {
            count += timer->live ? 1 : 0;
        }
        return count;
    }

    // The one timer still armed (null when none or several).
    Armed* live() const {
        Armed* found = nullptr;
        for (const auto& timer : all) {
            if (timer->live) {
                if (found != nullptr) {
                    return nullptr;
                }
                found = timer.get();
            }
        }
        return found;
    }
};

struct SchedulerHarness : Harness {
    FakeTimers refreshTimers;
    FakeTimers dayTimers;
    AppState::Time systemTime = clock;
    // Finishing it ends the running refresh.
    std::optional<QPromise<void>> latch;
    int refreshesStarted = 0;
    int displayLoads = 0;
    // What the settings store said when each refresh started.
    std::vector<std::optional<AppState::Time>> catchUpAttemptAtStart;
    // Stands for a successful refresh: the run time is recorded when it ends.
    bool refreshSucceeds = true;
    std::unique_ptr<AppState> state;
    std::unique_ptr<RefreshScheduler> scheduler;

    explicit SchedulerHarness(bool withSecrets = true) {
        if (withSecrets) {
            storeSecrets();
        }
        state = makeState();
        RefreshScheduler::Environment environment{
            .systemNow = [this] { return systemTime; },
            .now = [this] { return systemTime; },
            .makeRefreshTimer = refreshTimers.factory(),
            .makeDayRolloverTimer = dayTimers.factory(),
            .calendar = [] {
                UErrorCode status = U_ZERO_ERROR;
                auto calendar = std::make_unique<icu::GregorianCalendar>(
                    icu::TimeZone::createTimeZone("UTC"), icu::Locale::getUS(), status);
                return std::unique_ptr<icu::Calendar>(std::move(calendar));
            },
            .screenLocked = [this] { return screenLocked; },
            .refresh = [this]() -> QCoro::Task<> { return runRefresh(); },
            .syncDisplay = [this]() -> QCoro::Task<> {
                ++displayLoads;
                co_return;
            },
        };
        scheduler = std::make_unique<RefreshScheduler>(*state, *settings, std::move(environment));
    }

    QCoro::Task<> runRefresh() {
        ++refreshesStarted;
        catchUpAttemptAtStart.push_back(settings->lastCatchUpAttemptAt());
        state->setIsRefreshing(true);
        latch.emplace();
        latch->start();
        QFuture<void> released = latch->future();
        co_await released;
        state->setIsRefreshing(false);
        if (refreshSucceeds) {
            settings->setLastRefreshAt(systemTime);
        }
    }

    // Wednesday's 09:00 slot passed since the last refresh, a day before the clock's time.
    void missASlot() {
        settings->setRefreshSlots({RefreshScheduleSlot({4}, 9, 0)});
        settings->setLastRefreshAt(systemTime - std::chrono::hours(24));
    }

    // Ends the running refresh and waits until the scheduler has armed again.
    void finishRefresh() {
        bool finished = false;
        QObject::connect(scheduler.get(), &RefreshScheduler::scheduledRefreshFinished, scheduler.get(),
                         [&finished] { finished = true; }, Qt::SingleShotConnection);
        latch->finish();
        EXPECT_TRUE(testing::waitUntil([&] { return finished; }));
    }

    // Fires the armed refresh timer and lets the loop run its queued fire.
    void fireRefreshTimer() {
        FakeTimers::Armed* armed = refreshTimers.live();
        ASSERT_NE(armed, nullptr);
        armed->action();
        const std::size_t before = logLines.size();
        ASSERT_TRUE(testing::waitUntil([&] { return logLines.size() > before; }));
        settle();
    }

    // Lets the keyring's answers reach the scheduler and the state: a fire's check of the secrets
    // and the configuration pass of a resume.
    void settle() {
        EXPECT_TRUE(testing::waitUntil([&] { return !scheduler->fireCheckInFlight(); }));
        settlePasses(*state);
    }
};

}  // namespace outlayer::test
