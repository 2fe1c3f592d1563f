/*
 * Gives the application one face on the desktop. start() exports a StatusNotifierItem and its
 * D-Bus menu, and reconsider() then chooses where to show it: registered with the watcher when a
 * host is present, otherwise Qt's tray icon, otherwise TrayWindow. Each reconsideration bumps a
 * generation counter, so asynchronous replies from a superseded round are dropped. The title, icon
 * and tooltip setters push their state to every surface that exists, so a later switch shows
 * current state. All three surfaces feed the same primaryActivated and contextMenuRequested
 * signals, and each menu is built on demand from the provider.
 */
#include "Outlayer/shell/TrayPresence.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/shell/DBusMenuExporter.h"
#include "Outlayer/shell/StatusNotifierItem.h"
#include "Outlayer/shell/TrayWindow.h"
#include "OutlayerKit/diagnostics/SystemLog.h"

#include <QCursor>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <atomic>

#include <unistd.h>

namespace outlayer {

namespace {

// The watcher's well-known name, path and interface, followed by the object paths under which this
// item and its menu are exported.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");

// Several presences in one process (tests) need distinct bus names.
std::atomic<int> gInstanceCounter{0};

// A real click at the screen corner (0, 0) is also reported as an unknown point.
std::optional<QPoint> pointFromPanel(int x, int y) {
    // Panels that do not know where the item is send (0, 0).
    if (x == 0 && y == 0) {
        return std::nullopt;
    }
    return QPoint(x, y);
}

}  // namespace

// Marker "*" with text "3 new" gives "* 3 new". An empty marker gives the text alone, even when
// the text is empty too.
QString TrayTitle::plainText() const {
    return marker.isEmpty() ? text : marker + QLatin1Char(' ') + text;
}

// Used for the log line in setMode; "unknown" is reached only for a value outside the enumerators.
const char* trayModeName(TrayMode mode) {
    switch (mode) {
        case TrayMode::none: return "none";
        case TrayMode::statusNotifier: return "status notifier item";
        case TrayMode::systemTray: return "system tray icon";
        case TrayMode::window: return "window";
    }
    return "unknown";
}

TrayPresence::TrayPresence(QDBusConnection sessionBus, QObject* parent)
    : TrayPresence(std::move(sessionBus), Options{}, parent) {}

// Must run on the main thread. The optional<QPoint> metatype is registered so that signals
// carrying an optional point can pass through queued connections.
TrayPresence::TrayPresence(QDBusConnection sessionBus, Options options, QObject* parent)
    : QObject(parent), bus_(std::move(sessionBus)), options_(std::move(options)) {
    assertMainThread();
    registerDBusTrayTypes();
    qRegisterMetaType<std::optional<QPoint>>();
}

// The bus name and objects are removed only if the export succeeded. The menus and the window have
// no Qt parent, so they are deleted here. QPointer reads null for an object already destroyed,
// such as a popup closed with WA_DeleteOnClose, and deleting null does nothing.
TrayPresence::~TrayPresence() {
    if (exported_) {
        bus_.unregisterService(serviceName_);
        bus_.unregisterObject(kItemPath);
        bus_.unregisterObject(kMenuPath);
    }
    delete systemTray_.data();
    delete systemTrayMenu_.data();
    delete window_.data();
    delete popupMenu_.data();
}

// A second call does nothing. exportItem runs first because reconsider() reads exported_. The
// watchers are installed only for an exported item, since without one the choice is always a
// fallback.
void TrayPresence::start() {
    assertMainThread();
    if (started_) {
        return;
    }
    started_ = true;
    exportItem();
    if (exported_) {
        watcherWatch_ = new QDBusServiceWatcher(kWatcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        // A watcher that appears, restarts (new owner) or goes away: choose again.
        connect(watcherWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString&) { reconsider(); });
        // Qt D-Bus connects bus signals by signature text only.
        bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"),
                     this, SLOT(reconsiderFromBus()));
    }
    reconsider();
}

// Once the item is already shown through the watcher, a new host needs no new registration, so the
// signal is ignored in that mode.
void TrayPresence::reconsiderFromBus() {
    if (mode_ != TrayMode::statusNotifier) {
        reconsider();
    }
}

// Without a session bus, item_ stays null and every setter then updates only the fallbacks.
void TrayPresence::exportItem() {
    if (!bus_.isConnected()) {
        SystemLog::write(SystemLogType::standard, "tray: no session bus, the item is not exported");
        return;
    }
    // For example, pid 4242 and the first instance give "org.kde.StatusNotifierItem-4242-1". The
    // counter advances even if registration fails below, so a number is never handed out twice.
    serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                       .arg(::getpid())
                       .arg(gInstanceCounter.fetch_add(1) + 1);
    item_ = new StatusNotifierItem(options_.id, QDBusObjectPath(kMenuPath), this);
    menuExporter_ = new DBusMenuExporter(this);
    menuExporter_->setProvider([this] { return buildMenu(); });
    connect(menuExporter_, &DBusMenuExporter::menuAboutToShow, this,
            [this] { emit contextMenuRequested(std::nullopt); });
    connect(item_, &StatusNotifierItem::activateRequested, this,
            [this](int x, int y) { emit primaryActivated(pointFromPanel(x, y)); });
    // A middle click: the other panels' secondary activation, or the indicator family's own call.
    // Both open the popup; indicator panels show the menu on a left click and never activate.
    connect(item_, &StatusNotifierItem::secondaryActivateRequested, this,
            [this](int x, int y) { emit primaryActivated(pointFromPanel(x, y)); });
    // Only panels that cannot draw the menu themselves ask for it this way.
    connect(item_, &StatusNotifierItem::contextMenuRequested, this,
            [this](int x, int y) { popUpMenu(pointFromPanel(x, y)); });

    // Set before export, so the panel's first property reads already see the current title and
    // tooltip.
    item_->setTitle(title_.plainText());
    item_->setToolTipText(toolTip_);
    const auto flags = QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties;
    // The && chain stops at the first failure, so the bus name is claimed only after both objects
    // are in place.
    const bool registered = bus_.registerObject(kItemPath, item_, flags) &&
                            bus_.registerObject(kMenuPath, menuExporter_, flags) &&
                            bus_.registerService(serviceName_);
    if (!registered) {
        SystemLog::write(SystemLogType::error, "tray: cannot export the item on the session bus");
        bus_.unregisterObject(kItemPath);
        bus_.unregisterObject(kMenuPath);
        return;
    }
    exported_ = true;
    // An icon given before start() was only stored. It is pushed to the item now, which also
    // writes the first theme icon.
    if (!icon_.isNull()) {
        setIcon(icon_);
    }
}

// The watcher check is a blocking call, and a failed query reads as false, which leads to a
// fallback. The host question that follows is asynchronous.
void TrayPresence::reconsider() {
    const quint64 generation = ++reconsideration_;
    if (!exported_ || !bus_.interface()->isServiceRegistered(kWatcherService).value()) {
        useFallback();
        return;
    }
    QDBusMessage query = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
    query << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(query), this);
    // The generation test drops stale answers. If the watcher restarts twice in quick succession,
    // the reply to the first round arrives after the second round has begun, and it is ignored.
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (generation != reconsideration_) {
            return;
        }
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A watcher that cannot say is trusted to have a host.
        onHostAnswer(reply.isError() || reply.value().variant().toBool());
    });
}

void TrayPresence::onHostAnswer(bool hostRegistered) {
    if (hostRegistered) {
        registerWithWatcher();
    } else {
        useFallback();
    }
}

// The generation is read without bumping, so this registration belongs to the round whose host
// answer started it. A later reconsider() voids it.
void TrayPresence::registerWithWatcher() {
    const quint64 generation = reconsideration_;
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        if (generation != reconsideration_) {
            return;
        }
        if (watcher->isError()) {
            SystemLog::write(SystemLogType::error, "tray: the status notifier watcher refused the item");
            useFallback();
            return;
        }
        // Counts successful registrations, including those repeated after a watcher restart.
        ++registrations_;
        setMode(TrayMode::statusNotifier);
    });
}

// Prefers Qt's tray icon when it is allowed and available, and otherwise uses the window. Each
// object is created once, on first need, and is reused whenever the code falls back again.
void TrayPresence::useFallback() {
    if (options_.allowSystemTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        if (systemTray_ == nullptr) {
            systemTray_ = new QSystemTrayIcon(this);
            systemTrayMenu_ = new QMenu();
            // The menu is cleared and refilled on each opening. The signal fires before the
            // provider runs, so listeners can refresh the state the provider reads.
            connect(systemTrayMenu_, &QMenu::aboutToShow, this, [this] {
                systemTrayMenu_->clear();
                emit contextMenuRequested(QCursor::pos());
                fillMenu(*systemTrayMenu_, buildMenu());
            });
            systemTray_->setContextMenu(systemTrayMenu_);
            connect(systemTray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a left click (Trigger) and a middle click activate. The context click is
                // handled by the attached menu, and other reasons are ignored.
                if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::MiddleClick) {
                    return;
                }
                const QRect geometry = systemTray_->geometry();
                // The anchor is the icon's bottom centre: geometry (100, 0, 24, 24) gives (111,
                // 23). When the icon's geometry is invalid, no point is sent.
                emit primaryActivated(geometry.isValid() ? std::optional<QPoint>(QPoint(geometry.center().x(), geometry.bottom()))
                                                         : std::nullopt);
            });
        }
        // The icon and tooltip are applied before show(), so the icon first appears with current
        // state.
        applyToSystemTray();
        systemTray_->show();
        if (window_ != nullptr) {
            window_->hide();
        }
        setMode(TrayMode::systemTray);
        return;
    }
    if (window_ == nullptr) {
        // The window has no parent; the destructor deletes it.
        window_ = new TrayWindow(options_.applicationName);
        connect(window_, &TrayWindow::clicked, this, [this](QPoint anchor) { emit primaryActivated(anchor); });
        connect(window_, &TrayWindow::contextMenuRequested, this, [this](QPoint at) { popUpMenu(at); });
    }
    applyToWindow();
    if (systemTray_ != nullptr) {
        systemTray_->hide();
    }
    window_->show();
    setMode(TrayMode::window);
}

// The fallbacks are hidden even when the mode is unchanged. This matters when the item registers
// again after a watcher restart. Only a real change is logged and emitted.
void TrayPresence::setMode(TrayMode mode) {
    if (mode == TrayMode::statusNotifier) {
        if (systemTray_ != nullptr) {
            systemTray_->hide();
        }
        if (window_ != nullptr) {
            window_->hide();
        }
    }
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    SystemLog::write(SystemLogType::standard, std::string("tray: shown as ") + trayModeName(mode));
    emit modeChanged(mode);
}

// Title "* 3 new" and tooltip "Inbox" give "* 3 new\nInbox". When either is empty, the other is
// returned alone.
QString TrayPresence::composedToolTip() const {
    const QString heading = title_.plainText();
    if (toolTip_.isEmpty()) {
        return heading;
    }
    return heading.isEmpty() ? toolTip_ : heading + QLatin1Char('\n') + toolTip_;
}

void TrayPresence::applyToSystemTray() {
    if (systemTray_ == nullptr) {
        return;
    }
    systemTray_->setIcon(icon_);
    systemTray_->setToolTip(composedToolTip());
}

void TrayPresence::applyToWindow() {
    if (window_ == nullptr) {
        return;
    }
    // The window draws the title itself, so it gets the bare tooltip, and it is the only surface
    // that receives the colour hints.
    window_->setWindowIcon(icon_);
    window_->setToolTip(toolTip_);
    window_->setTitle(title_.marker, title_.markerColour, title_.text, title_.textColour);
}

void TrayPresence::setTitle(const TrayTitle& title) {
    assertMainThread();
    // An equal title returns early, so repeated updates with the same title skip the bus, tray and
    // window. setToolTip has no such check.
    if (title == title_) {
        return;
    }
    title_ = title;
    if (item_ != nullptr) {
        item_->setTitle(title_.plainText());
    }
    applyToSystemTray();
    applyToWindow();
}

void TrayPresence::setToolTip(const QString& text) {
    assertMainThread();
    toolTip_ = text;
    if (item_ != nullptr) {
        item_->setToolTipText(text);
    }
    applyToSystemTray();
    applyToWindow();
}

void TrayPresence::setIcon(const QIcon& icon) {
    assertMainThread();
    icon_ = icon;
    if (item_ != nullptr) {
        // Before start() item_ is null, so the icon is only stored until exportItem pushes it.
        writeThemeIcon();
    }
    applyToSystemTray();
    applyToWindow();
}

void TrayPresence::writeThemeIcon() {
    // Indicator panels load the icon by name from the item's theme folder and cache by name, so
    // each new picture gets a new name.
    if (!themeDir_) {
        // The runtime location is preferred, with the temp path as a fallback. QTemporaryDir
        // removes the folder and its files when themeDir_ is destroyed.
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty()) {
            base = QDir::tempPath();
        }
        themeDir_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/outlayer-tray-XXXXXX"));
    }
    QString iconName;
    if (themeDir_->isValid() && !icon_.isNull()) {
        // The first picture is saved as "outlayer-tray-1.png". The next is saved as "-2", and then
        // "-1" is removed, so only the newest file remains.
        const QString name = QStringLiteral("outlayer-tray-%1").arg(++themeIconSerial_);
        if (icon_.pixmap(64, 64).save(themeDir_->filePath(name + QStringLiteral(".png")), "PNG")) {
            QFile::remove(themeDir_->filePath(QStringLiteral("outlayer-tray-%1.png").arg(themeIconSerial_ - 1)));
            iconName = name;
        }
    }
    // If the save fails or the folder is invalid, the name is empty, and the panel still gets the
    // pixmaps themselves.
    item_->setIcon(iconName, themeDir_->isValid() ? themeDir_->path() : QString(), iconPixmaps(icon_));
}

void TrayPresence::setMenuProvider(MenuProvider provider) {
    assertMainThread();
    provider_ = std::move(provider);
    // An exported menu is rebuilt at once, so an open menu shows the new provider's entries.
    if (menuExporter_ != nullptr) {
        menuExporter_->rebuild();
    }
}

void TrayPresence::menuChanged() {
    assertMainThread();
    if (menuExporter_ != nullptr) {
        menuExporter_->rebuild();
    }
}

TrayMenu TrayPresence::buildMenu() {
    // Without a provider, every surface shows an empty menu.
    return provider_ ? provider_() : TrayMenu{};
}

void TrayPresence::popUpMenu(std::optional<QPoint> at) {
    assertMainThread();
    emit contextMenuRequested(at);
    // Closing an open popup deletes it, because of WA_DeleteOnClose, so only one popup exists at a
    // time.
    if (popupMenu_ != nullptr) {
        popupMenu_->close();
    }
    popupMenu_ = new QMenu();
    popupMenu_->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*popupMenu_, buildMenu());
    // With no point, the menu opens at the cursor.
    popupMenu_->popup(at.value_or(QCursor::pos()));
}

}  // namespace outlayer
