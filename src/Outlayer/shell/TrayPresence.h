#pragma once

#include "Outlayer/shell/TrayMenu.h"

#include <QColor>
#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;
class QTemporaryDir;

namespace outlayer {

class DBusMenuExporter;
class StatusNotifierItem;
class TrayWindow;

// The title in the panel: plain text, an optional marker glyph before it, and colour hints that
// only surfaces drawing their own text (the stand-in window) can honour.
struct TrayTitle {
    QString text;
    QString marker;
    std::optional<QColor> markerColour;
    std::optional<QColor> textColour;

    // "marker text", or the text alone.
    QString plainText() const;
    bool operator==(const TrayTitle&) const = default;
};

// Where the tray item currently lives.
enum class TrayMode {
    none,            // not started
    statusNotifier,  // our item registered with a watcher on the session bus
    systemTray,      // Qt's tray icon (XEmbed): no title beside it, so the title is in the tooltip
    window,          // no tray at all: a small window shows the title and takes the clicks
};

const char* trayModeName(TrayMode mode);

// The application's face on the desktop, one facade over three ways of showing it. With a
// StatusNotifierWatcher the item is ours, on the bus, with its title as a label; it registers again
// whenever a watcher appears or restarts. Without a watcher it falls back to Qt's tray icon, and
// without any tray to a small window, so the application is never without a face.
class TrayPresence final : public QObject {
    Q_OBJECT

public:
    using MenuProvider = std::function<TrayMenu()>;

    struct Options {
        QString id = QStringLiteral("outlayer");
        QString applicationName = QStringLiteral("Outlayer");
        // Off in tests that must see the window fallback on a desktop that has a tray.
        bool allowSystemTray = true;
    };

    explicit TrayPresence(QDBusConnection sessionBus, QObject* parent = nullptr);
    TrayPresence(QDBusConnection sessionBus, Options options, QObject* parent = nullptr);
    ~TrayPresence() override;

    // Exports the item and chooses where to show it; call once, after the first title and icon.
    void start();

    void setTitle(const TrayTitle& title);
    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    void setMenuProvider(MenuProvider provider);
    // Builds the menu again, so that an open menu follows the state it shows.
    void menuChanged();

    TrayMode mode() const { return mode_; }
    const TrayTitle& title() const { return title_; }
    // The item's bus name while it is exported, e.g. "org.kde.StatusNotifierItem-4242-1".
    QString serviceName() const { return serviceName_; }

    // Shows the menu as a widget menu at the point (the cursor when absent). Used where the panel
    // does not draw the menu itself.
    void popUpMenu(std::optional<QPoint> at);

signals:
    // A left or middle click (the panel's activate or secondary activate request): where, when the
    // panel said so.
    void primaryActivated(std::optional<QPoint> point);
    // The menu is about to be built for showing.
    void contextMenuRequested(std::optional<QPoint> point);
    void modeChanged(outlayer::TrayMode mode);

private slots:
    void reconsiderFromBus();

private:
    void exportItem();
    void reconsider();
    void onHostAnswer(bool hostRegistered);
    void registerWithWatcher();
    void useFallback();
    void setMode(TrayMode mode);
    void applyToSystemTray();
    void applyToWindow();
    void writeThemeIcon();
    QString composedToolTip() const;
    TrayMenu buildMenu();

    QDBusConnection bus_;
    Options options_;
    TrayTitle title_;
    QIcon icon_;
    QString toolTip_;
    MenuProvider provider_;
    TrayMode mode_ = TrayMode::none;
    bool started_ = false;
    bool exported_ = false;
    QString serviceName_;
    int registrations_ = 0;
    quint64 reconsideration_ = 0;
    int themeIconSerial_ = 0;

    StatusNotifierItem* item_ = nullptr;
    DBusMenuExporter* menuExporter_ = nullptr;
    QDBusServiceWatcher* watcherWatch_ = nullptr;
    std::unique_ptr<QTemporaryDir> themeDir_;
    QPointer<QSystemTrayIcon> systemTray_;
    QPointer<QMenu> systemTrayMenu_;
    QPointer<TrayWindow> window_;
    QPointer<QMenu> popupMenu_;
};

}  // namespace outlayer

Q_DECLARE_METATYPE(std::optional<QPoint>)
