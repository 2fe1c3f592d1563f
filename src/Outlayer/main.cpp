// Outlayer's entry point: the tray item, the one exit path, and the application delegate that
// creates everything else once the event loop is about to run.

#include "Outlayer/app/ShutdownCoordinator.h"
#include "Outlayer/app/TerminationSignals.h"
#include "Outlayer/shell/AppDelegate.h"
#include "Outlayer/shell/AppViews.h"
#include "Outlayer/shell/ColorScheme.h"
#include "Outlayer/shell/SingleInstance.h"
#include "Outlayer/shell/StatusItemController.h"
#include "Outlayer/shell/SystemEvents.h"
#include "Outlayer/shell/TrayIcons.h"
#include "Outlayer/shell/TrayPresence.h"
#include "OutlayerKit/diagnostics/BuildVariant.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPalette>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <sys/prctl.h>

namespace {

// The template image in the text colour; development and unrecognized builds tint it blue.
QIcon trayIcon() {
    if (outlayer::currentAppVariant() != outlayer::AppVariant::production) {
        return outlayer::TrayIcons::templateIcon(outlayer::StatusItemController::systemBlue);
    }
    return outlayer::TrayIcons::templateIcon(QApplication::palette().color(QPalette::WindowText));
}

}  // namespace

int main(int argc, char* argv[]) {
    // The process holds the vault password and API keys: a crash must never write them to a core
    // file, and no other process of the user may read its memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Outlayer"));
    QApplication::setDesktopFileName(QStringLiteral("outlayer"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(outlayer::TrayIcons::applicationIcon());

    // A second start brings the running instance forward and ends here. One that the running
    // instance neither answers nor makes way for ends failing, so that whoever started it can tell.
    outlayer::SingleInstance instance(QDBusConnection::sessionBus(),
                                      outlayer::SingleInstance::serviceNameOfThisBuild());
    const outlayer::SingleInstance::Role role = instance.claim();
    if (role == outlayer::SingleInstance::Role::secondary) {
        return 0;
    }
    if (role == outlayer::SingleInstance::Role::unresponsive) {
        std::fputs("Outlayer is already running in this session but does not respond; end it and start Outlayer again.\n",
                   stderr);
        return EXIT_FAILURE;
    }

    outlayer::ShutdownCoordinator shutdown;
    outlayer::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &outlayer::TerminationSignals::received, &shutdown,
                     [&shutdown](int) { shutdown.shutdown(outlayer::ShutdownReason::terminationSignal); });

    outlayer::SystemEvents systemEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    QObject::connect(&systemEvents, &outlayer::SystemEvents::systemShuttingDown, &shutdown,
                     [&shutdown] { shutdown.shutdown(outlayer::ShutdownReason::systemShutdown); });
    QObject::connect(&systemEvents, &outlayer::SystemEvents::sessionEnded, &shutdown,
                     [&shutdown] { shutdown.shutdown(outlayer::ShutdownReason::sessionEnd); });

    outlayer::TrayPresence tray(QDBusConnection::sessionBus());
    tray.setIcon(trayIcon());
    outlayer::ColorScheme colorScheme;
    QObject::connect(&colorScheme, &outlayer::ColorScheme::darkChanged, &tray, [&tray] { tray.setIcon(trayIcon()); });

    outlayer::AppDelegate delegate(shutdown, systemEvents, tray, outlayer::applicationViews());
    QObject::connect(&instance, &outlayer::SingleInstance::activated, &delegate, &outlayer::AppDelegate::comeForward);
    // Launching finishes once the loop runs; the delegate draws the first title before the item is shown.
    QTimer::singleShot(0, &delegate, [&delegate, &tray] {
        delegate.launchApplication();
        tray.start();
    });
    return QApplication::exec();
}
