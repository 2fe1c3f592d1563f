// Shows the tray item with a given title, for looking at it in a real panel:
//   tray_probe [TITLE] [--seconds N]
// Prints "mode: <where the item lives>" each time that changes; leaves after N seconds (default
// 60) or on SIGTERM/SIGINT.

#include "Outlayer/app/TerminationSignals.h"
#include "Outlayer/shell/TrayIcons.h"
#include "Outlayer/shell/TrayPresence.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPalette>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Outlayer"));
    QApplication::setQuitOnLastWindowClosed(false);

    QString title = QStringLiteral("$1,234.56");
    int seconds = 60;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        if (arguments[index] == QLatin1String("--seconds") && index + 1 < arguments.size()) {
            seconds = arguments[++index].toInt();
        } else {
            title = arguments[index];
        }
    }

    outlayer::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &outlayer::TerminationSignals::received, &application, &QApplication::quit);

    outlayer::TrayPresence tray(QDBusConnection::sessionBus());
    QObject::connect(&tray, &outlayer::TrayPresence::modeChanged, [](outlayer::TrayMode mode) {
        std::printf("mode: %s\n", outlayer::trayModeName(mode));
        std::fflush(stdout);
    });
    tray.setIcon(outlayer::TrayIcons::templateIcon(QApplication::palette().color(QPalette::WindowText)));
    tray.setTitle(outlayer::TrayTitle{title, {}, {}, {}});
    tray.setToolTip(QStringLiteral("Month to date"));
    tray.setMenuProvider([] {
        outlayer::TrayMenu menu;
        menu.items.push_back({0, QStringLiteral("Refresh Now"), true, false, {}, [] {}});
        menu.items.push_back({0, QStringLiteral("Settings…"), true, false, QStringLiteral(","), [] {}});
        menu.items.push_back({0, QStringLiteral("Check for Updates…"), false, false, {}, [] {}});
        menu.items.push_back({0, {}, true, true, {}, {}});
        menu.items.push_back({0, QStringLiteral("Quit Outlayer"), true, false, QStringLiteral("q"), [] { QApplication::quit(); }});
        return menu;
    });
    tray.start();
    QTimer::singleShot(seconds * 1000, &application, &QApplication::quit);
    return QApplication::exec();
}
