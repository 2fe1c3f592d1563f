/*
 * Drives scheduled refreshes from the stored refresh slots. evaluate hands the settings store's
 * slots, last refresh and last catch-up attempt to RefreshSchedule with the current calendar, and
 * armRefreshTimer arms one timer for the next fire date and publishes it to AppState. A fire is
 * skipped while a refresh or readiness check runs, otherwise waits for AppState's secrets
 * readiness, lets ScheduledFirePolicy decide, and re-arms only after the refresh ends. A second
 * timer follows the server day's rollover and re-syncs the display for a stale snapshot; clock
 * changes, wake and session resume rerun the evaluation in catch-up mode.
 */
#include "Outlayer/app/RefreshScheduler.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/diagnostics/AppLogEvent.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"
#include "OutlayerKit/diagnostics/ScreenLock.h"
#include "OutlayerKit/refresh/ServerDay.h"
#include "OutlayerKit/storage/SettingsStore.h"
#include "OutlayerUI/config/ScheduledFirePolicy.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace outlayer {

namespace {

using namespace std::chrono_literals;

// Owning this object keeps its fire pending; destroying it drops the fire.
class PreciseTimer final : public OneShotTimer {
public:
    PreciseTimer(std::chrono::milliseconds interval, std::function<void()> action) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        // Connected with the timer itself as context, so the action is disconnected when the timer
        // object is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(action));
        timer_.start(interval);
    }

private:
    QTimer timer_;
};

// Timers are armed for at least a second, so a date in the past fires soon but not at once.
std::chrono::milliseconds intervalUntil(RefreshScheduler::Time date, RefreshScheduler::Time now) {
    // Truncated to milliseconds, then raised to the floor: a date 90 s ahead gives 90000 ms, one
    // 300 ms ahead or 5 s past gives 1000 ms.
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(date - now);
    return std::max<std::chrono::milliseconds>(interval, 1s);
}

}  // namespace

std::unique_ptr<OneShotTimer> makePreciseOneShotTimer(std::chrono::milliseconds interval,
                                                      std::function<void()> action) {
    return std::make_unique<PreciseTimer>(interval, std::move(action));
}

RefreshScheduler::Environment RefreshScheduler::systemEnvironment(AppState& appState) {
    // Guarded pointer: refresh and syncDisplay do nothing once AppState is destroyed instead of
    // calling into it.
    QPointer<AppState> state(&appState);
    // systemNow drives the slot schedule and now the day rollover; here both read the system
    // clock.
    return Environment{
        .systemNow = [] { return std::chrono::system_clock::now(); },
        .now = [] { return std::chrono::system_clock::now(); },
        .makeRefreshTimer = makePreciseOneShotTimer,
        .makeDayRolloverTimer = makePreciseOneShotTimer,
        .calendar = [] { return RefreshSchedule::userCalendar(); },
        .screenLocked = [] { return isScreenLocked(); },
        .refresh = [state]() -> QCoro::Task<> {
            if (state) {
                co_await state->refresh();
            }
        },
        .syncDisplay = [state]() -> QCoro::Task<> {
            if (state) {
                co_await state->syncDisplay();
            }
        },
    };
}

// Holds AppState and SettingsStore by reference, so both must outlive the scheduler; no timer is
// armed until a caller asks.
RefreshScheduler::RefreshScheduler(AppState& appState, SettingsStore& settingsStore, Environment environment,
                                   QObject* parent)
    : QObject(parent), appState_(appState), settingsStore_(settingsStore), environment_(std::move(environment)) {
    assertMainThread();
}

RefreshScheduler::~RefreshScheduler() = default;

RefreshSchedule::Evaluation RefreshScheduler::evaluate() const {
    // Asked for on each evaluation and owned only for its duration.
    const std::unique_ptr<icu::Calendar> calendar = environment_.calendar();
    return RefreshSchedule::evaluate(settingsStore_.refreshSlots(), settingsStore_.lastRefreshAt(),
                                     settingsStore_.lastCatchUpAttemptAt(), environment_.systemNow(), *calendar,
                                     RefreshSchedule::catchUpRetryWindow);
}

// Unlike evaluateSchedule, never catches up: it only re-arms for the next fire date.
void RefreshScheduler::evaluateAndArm() { armRefreshTimer(evaluate()); }

void RefreshScheduler::reschedule() {
    assertMainThread();
    evaluateAndArm();
}

void RefreshScheduler::evaluateSchedule(bool catchUp) {
    assertMainThread();
    const RefreshSchedule::Evaluation evaluation = evaluate();
    // In catch-up mode a due missed slot fires at once; the fire path re-arms the timer later.
    if (catchUp && evaluation.shouldCatchUpNow) {
        fireScheduledRefresh(true);
        return;
    }
    // A missed slot that is not fired is being throttled by a recent attempt; the gate limits how
    // often that is logged, with the seconds since that attempt.
    if (catchUp && evaluation.missedSinceLastRefresh) {
        const std::optional<Time> lastAttempt = settingsStore_.lastCatchUpAttemptAt();
        if (catchUpThrottleLogGate_.shouldLog(lastAttempt)) {
            const auto since = std::chrono::duration_cast<std::chrono::seconds>(environment_.systemNow() - *lastAttempt);
            recordLifecycleEvent(AppLogEvent::scheduledCatchUpThrottled(since.count()));
        }
    }
    armRefreshTimer(evaluation);
}

void RefreshScheduler::armRefreshTimer(const RefreshSchedule::Evaluation& evaluation) {
    assertMainThread();
    // Reset first, so the previous timer can no longer fire whether or not a new one is armed.
    timer_.reset();
    if (!evaluation.nextFireDate) {
        appState_.setNextRefreshAt(std::nullopt);
        return;
    }
    appState_.setNextRefreshAt(*evaluation.nextFireDate);
    QPointer<RefreshScheduler> self(this);
    // The fire runs from the loop, not inside the timer's own signal: it replaces the timer.
    timer_ = environment_.makeRefreshTimer(intervalUntil(*evaluation.nextFireDate, environment_.systemNow()), [self] {
        // fireScheduledRefresh can reset timer_ through evaluateAndArm or runScheduledRefresh,
        // which would destroy this QTimer during its own timeout.
        QTimer::singleShot(0, self.data(), [self] {
            if (self) {
                self->fireScheduledRefresh(false);
            }
        });
    });
}

void RefreshScheduler::fireScheduledRefresh(bool catchUp) {
    assertMainThread();
    logScheduledRefreshFired(catchUp);
    // A refresh still reading its secrets, and a fire whose keyring check is still out, count as a
    // running refresh: the fire is skipped, never refused with a sentence.
    if (appState_.refreshUnderWay() || fireCheckInFlight_) {
        recordLifecycleEvent(AppLogEvent::scheduledRefreshSkipped(ScheduledSkipReason::alreadyRunning()));
        evaluateAndArm();
        return;
    }
    // The keyring answers on the pool; the fire goes on when it has, unless the scheduler is gone.
    fireCheckInFlight_ = true;
    QCoro::connect(appState_.secretsPresent(), this, [this, catchUp](AutoRefreshReadiness readiness) {
        fireCheckInFlight_ = false;
        // Checked again after the wait, since a refresh may have started while the keyring
        // answered.
        if (appState_.refreshUnderWay()) {
            recordLifecycleEvent(AppLogEvent::scheduledRefreshSkipped(ScheduledSkipReason::alreadyRunning()));
            evaluateAndArm();
            return;
        }
        if (checkFirePreconditions(catchUp, readiness)) {
            runScheduledRefresh(catchUp);
        }
    });
}

bool RefreshScheduler::checkFirePreconditions(bool catchUp, const AutoRefreshReadiness& readiness) {
    assertMainThread();
    const bool locked = environment_.screenLocked();
    // Proceed and KeychainSkip are matched by name; every other alternative is treated as missing
    // secrets. Both refusals record a skip, set the status text and re-arm.
    const ScheduledFireDecision decision = ScheduledFirePolicy::decide(readiness, catchUp, locked);
    return std::visit(
        [&](const auto& choice) -> bool {
            using Choice = std::decay_t<decltype(choice)>;
            if constexpr (std::is_same_v<Choice, ScheduledFireDecision::Proceed>) {
                // A fire cleared to go starts with a fresh keychain telemetry gate.
                appState_.setKeychainTelemetry(KeychainTelemetryGate{});
                return true;
            } else if constexpr (std::is_same_v<Choice, ScheduledFireDecision::KeychainSkip>) {
                recordLifecycleEvent(AppLogEvent::scheduledRefreshSkipped(
                    ScheduledSkipReason::keychainUnreadable(choice.logStatus, locked, choice.kind)));
                // Only an unexpected keychain failure asks AppState to show the keychain hint.
                const bool keychainHint = choice.kind == KeychainFailureKind::unexpected;
                appState_.reportKeychainFailure(choice.error, keychainHint,
                                                KeychainOccasion::scheduledRefresh(choice.probe));
                appState_.setCurrentRefreshStatus(choice.statusText);
                evaluateAndArm();
                return false;
            } else {
                recordLifecycleEvent(AppLogEvent::scheduledRefreshSkipped(ScheduledSkipReason::missingSecrets()));
                appState_.setCurrentRefreshStatus(choice.statusText);
                evaluateAndArm();
                return false;
            }
        },
        decision.value);
}

void RefreshScheduler::runScheduledRefresh(bool catchUp) {
    assertMainThread();
    // No timer runs while the refresh does.
    timer_.reset();
    if (catchUp) {
        // Recorded before the refresh starts, so evaluate sees this attempt as the last catch-up
        // even when the refresh fails.
        settingsStore_.setLastCatchUpAttemptAt(environment_.systemNow());
    }
    // Re-armed only once the refresh has ended, so its own success moves the next slot on; the
    // continuation is dropped when the scheduler is gone by then.
    QCoro::connect(environment_.refresh(), this, [this] {
        evaluateAndArm();
        emit scheduledRefreshFinished();
    });
}

void RefreshScheduler::armDayRolloverTimer() {
    assertMainThread();
    // The previous rollover timer is dropped first, so only one is pending.
    dayRolloverTimer_.reset();
    const Time now = environment_.now();
    QPointer<RefreshScheduler> self(this);
    // Armed for the next server-day start, at least a second ahead; its fire also goes through the
    // loop because handleDayRollover replaces this timer.
    dayRolloverTimer_ = environment_.makeDayRolloverTimer(intervalUntil(ServerDay::nextDayStart(now), now), [self] {
        QTimer::singleShot(0, self.data(), [self] {
            if (self) {
                self->handleDayRollover();
            }
        });
    });
}

void RefreshScheduler::handleDayRollover() {
    assertMainThread();
    // Re-armed first, so the next day's timer is set even when no re-read follows.
    armDayRolloverTimer();
    // Only a snapshot fetched on an earlier server day than now is re-read.
    if (ServerDay::isEarlierDay(appState_.snapshot().fetchedAt, environment_.now())) {
        // The previous re-read, if still running, goes on by itself.
        lastDayRolloverRead_.emplace(environment_.syncDisplay());
    }
}

void RefreshScheduler::handleClockChange() {
    assertMainThread();
    // A clock change can move both the slot schedule and the day boundary, so both timers are
    // recomputed.
    evaluateSchedule(true);
    armDayRolloverTimer();
}

void RefreshScheduler::handleWake() {
    assertMainThread();
    handleResume();
}

void RefreshScheduler::handleSessionResume() {
    assertMainThread();
    handleResume();
}

void RefreshScheduler::handleResume() {
    // Wake and session resume share this path: AppState tags the base URL and takes a
    // configuration pass, missed slots are caught up, and handleDayRollover re-arms its timer and
    // re-reads a stale day.
    appState_.tagBaseURL();
    appState_.requestConfigurationPass();
    evaluateSchedule(true);
    handleDayRollover();
}

}  // namespace outlayer
