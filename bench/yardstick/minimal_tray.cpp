// The memory yardstick of the shell's idle benchmark: the smallest tray program Qt makes, an icon
// with a one-item menu. It links Qt Widgets and nothing else, so its figures are Qt's own cost of a
// tray program, and the application's ratio to it is what the application adds.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::black);
    QSystemTrayIcon icon{QIcon(pixmap)};
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &application, &QCoreApplication::quit);
    icon.setContextMenu(&menu);
    icon.setToolTip(QStringLiteral("$1,234.56"));
    icon.show();
    return QApplication::exec();
}
