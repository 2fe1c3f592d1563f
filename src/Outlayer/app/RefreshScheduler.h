#pragma once

#include "OutlayerKit/refresh/AutoRefreshReadiness.h"
#include "OutlayerKit/refresh/CatchUpThrottleLogGate.h"
#include "OutlayerKit/refresh/RefreshSchedule.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace outlayer {

class AppState;
class SettingsStore;

// A one-shot timer armed by the scheduler; destroying it disarms it.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
};

// Makes a timer that calls the action once, on the GUI thread, after the interval.
using OneShotTimerFactory =
    std::function<std::unique_ptr<OneShotTimer>(std::chrono::milliseconds interval, std::function<void()> action)>;

// A precise QTimer: a coarse one may fire up to 5% early, before the slot, and the refresh it starts
// would then not count for that slot, which would fire again.
std::unique_ptr<OneShotTimer> makePreciseOneShotTimer(std::chrono::milliseconds interval, std::function<void()> action);

// Turns the weekly refresh slots into one armed one-shot timer and full refreshes; catches up a
// missed slot after a wake, a session or screen resume, the application becoming active and a clock
// or time-zone change; and re-reads the dashboard once the service's UTC day has rolled over since it
// was fetched. Everything runs on the GUI thread. Nothing is armed until the first evaluation.
class RefreshScheduler final : public QObject {
    Q_OBJECT

public:
    using Time = std::chrono::system_clock::time_point;

    // What the scheduler asks of its surroundings; tests put in their own.
    struct Environment {
        // The time that slots are evaluated against and the refresh timer is measured from.
        std::function<Time()> systemNow;
        // The clock of the day-rollover timer and the day check.
        std::function<Time()> now;
        OneShotTimerFactory makeRefreshTimer;
        OneShotTimerFactory makeDayRolloverTimer;
        // The user's calendar in the current default zone, made afresh for each evaluation.
        std::function<std::unique_ptr<icu::Calendar>()> calendar;
        // Sampled before deciding whether a scheduled fire may run.
        std::function<bool()> screenLocked;
        // A refresh of every card, and a dashboard load; the state's own unless replaced.
        std::function<QCoro::Task<>()> refresh;
        std::function<QCoro::Task<>()> syncDisplay;
    };

    // The system clock, precise QTimers, the user's calendar, the session's lock state and the
    // state's own refresh and load.
    static Environment systemEnvironment(AppState& appState);

    RefreshScheduler(AppState& appState, SettingsStore& settingsStore, Environment environment,
                     QObject* parent = nullptr);
    ~RefreshScheduler() override;

    // The settings form changed the slots: evaluate and re-arm, never catching up.
    void reschedule();
    void evaluateSchedule(bool catchUp);
    void armRefreshTimer(const RefreshSchedule::Evaluation& evaluation);
    void armDayRolloverTimer();
    void handleDayRollover();
    void fireScheduledRefresh(bool catchUp);
    // False when the fire is skipped (and the timer already re-armed).
    bool checkFirePreconditions(bool catchUp, const AutoRefreshReadiness& readiness);
    // A fire is waiting for the keyring's answer.
    bool fireCheckInFlight_ = false;
    void runScheduledRefresh(bool catchUp);

    // The desktop's moments; the start-up connects them.
    void handleWake();
    void handleSessionResume();
    void handleClockChange();

    bool refreshTimerArmed() const { return static_cast<bool>(timer_); }
    bool dayRolloverTimerArmed() const { return static_cast<bool>(dayRolloverTimer_); }
    // A fire is waiting for the keyring's answer about the secrets.
    bool fireCheckInFlight() const { return fireCheckInFlight_; }

signals:
    // A scheduled refresh ended and the timer was armed again (tests wait for it).
    void scheduledRefreshFinished();

private:
    RefreshSchedule::Evaluation evaluate() const;
    void evaluateAndArm();
    void handleResume();

    AppState& appState_;
    SettingsStore& settingsStore_;
    Environment environment_;
    std::unique_ptr<OneShotTimer> timer_;
    std::unique_ptr<OneShotTimer> dayRolloverTimer_;
    std::optional<QCoro::Task<>> lastDayRolloverRead_;
    CatchUpThrottleLogGate catchUpThrottleLogGate_;
};

}  // namespace outlayer
