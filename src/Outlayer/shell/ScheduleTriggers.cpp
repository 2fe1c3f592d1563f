/*
 * Routes desktop events to the scheduler: a wake to handleWake, an unlock or session activation to
 * handleSessionResume, and clock or time-zone changes to handleClockChange. The scheduler is the
 * context of every connection, so each one ends when it is destroyed.
 */
#include "Outlayer/shell/ScheduleTriggers.h"

#include "Outlayer/app/RefreshScheduler.h"
#include "Outlayer/shell/SystemEvents.h"

#include <QGuiApplication>

namespace outlayer {

void connectScheduleTriggers(SystemEvents& events, RefreshScheduler& scheduler) {
    QObject::connect(&events, &SystemEvents::wokeUp, &scheduler, &RefreshScheduler::handleWake);
    QObject::connect(&events, &SystemEvents::screenUnlocked, &scheduler, &RefreshScheduler::handleSessionResume);
    QObject::connect(&events, &SystemEvents::sessionActivated, &scheduler, &RefreshScheduler::handleSessionResume);
    QObject::connect(&events, &SystemEvents::clockChanged, &scheduler, &RefreshScheduler::handleClockChange);
    QObject::connect(&events, &SystemEvents::timeZoneChanged, &scheduler, &RefreshScheduler::handleClockChange);
    // Only a GUI application reports state changes; under a plain core application the cast is
    // null and this trigger is skipped.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, &scheduler,
                         [&scheduler](Qt::ApplicationState state) {
                             // Other states are ignored; only becoming active counts as a resume.
                             if (state == Qt::ApplicationActive) {
                                 scheduler.handleSessionResume();
                             }
                         });
    }
}

}  // namespace outlayer
