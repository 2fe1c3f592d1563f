// Outlayer's entry point: the tray item and the one exit path. The application's state, views and
// schedule are added on top of this.

#include "Outlayer/app/ShutdownCoordinator.h"
#include "Outlayer/app/TerminationSignals.h"
#include "Outlayer/shell/ColorScheme.h"
#include "Outlayer/shell/SystemEvents.h"
#include "Outlayer/shell/TrayIcons.h"
#include "Outlayer/shell/TrayPresence.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPalette>

#include <sys/prctl.h>

namespace {

QIcon trayIcon() {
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
    tray.setTitle(outlayer::TrayTitle{QStringLiteral("—"), {}, {}, {}});
    tray.setMenuProvider([&shutdown] {
        outlayer::TrayMenu menu;
        menu.items.push_back(outlayer::TrayMenuItem{
            0, QStringLiteral("Quit Outlayer"), true, false, QStringLiteral("q"),
            [&shutdown] { shutdown.shutdown(outlayer::ShutdownReason::userQuit); }});
        return menu;
    });

    outlayer::ColorScheme colorScheme;
    QObject::connect(&colorScheme, &outlayer::ColorScheme::darkChanged, &tray, [&tray] { tray.setIcon(trayIcon()); });

    tray.start();
    return QApplication::exec();
}
