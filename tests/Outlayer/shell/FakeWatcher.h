/*
 * Plays a panel's status-notifier watcher and host on a private bus, so tests can look at a tray
 * item from the panel's side. An item registers through the scriptable slot, which appends its
 * service to a public list. The test then reads the item's properties through the standard
 * Properties interface, fetches the menu layout, or calls follow() to count label, tooltip, title
 * and layout signals in public counters. announceHost() raises the host flag and emits the host
 * signal, so a test can bring a host up after the item has started.
 */
#pragma once

#include "Outlayer/shell/DBusTrayTypes.h"

#include "QtTestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace outlayer::testing {

// These are the names a tray item looks for: the watcher's service, the item's interface and the
// menu's interface.
inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
inline const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// A panel's watcher (and host), as the panel's side sees the item: it records registrations, reads
// the item's properties and follows its signals.
class FakeWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    FakeWatcher(PrivateBus& bus, bool hostRegistered);
    ~FakeWatcher() override;

    // The check on the connection lets stop() run before destruction without the service being
    // released a second time.
    void stop() {
        if (connection_.isConnected()) {
            connection_.unregisterService(kWatcherService);
            bus_.disconnect(connection_);
        }
    }

    // The flag is set before the signal, so an item that reads IsStatusNotifierHostRegistered on
    // hearing it already sees true.
    void announceHost() {
        host_ = true;
        emit StatusNotifierHostRegistered();
    }

    bool hostRegistered() const { return host_; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return registered; }

    // Sends a Properties Get call and waits for the answer. Any answer that is not a reply, such
    // as an error, gives an invalid QVariant; otherwise the value is unwrapped from its
    // QDBusVariant.
    QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << interface << name;
        const QDBusMessage reply = callAndWait(connection_, get);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return {};
        }
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QVariant itemProperty(const QString& service, const QString& name) {
        return property(service, QStringLiteral("/StatusNotifierItem"), kItemInterface, name);
    }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return callAndWait(connection_, message);
    }

    // The menu as the panel reads it: (revision, layout).
    std::pair<uint, DBusMenuLayoutItem> layout(const QString& service) {
        // Asks for the tree from root id 0 with depth -1, which means every level, and an empty
        // property list. An error, or a reply without exactly two arguments, gives revision 0 and
        // an empty root.
        const QDBusMessage reply = call(service, QStringLiteral("/MenuBar"), kMenuInterface, QStringLiteral("GetLayout"),
                                        {0, -1, QStringList{}});
        DBusMenuLayoutItem root;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            return {0, root};
        }
        reply.arguments().at(1).value<QDBusArgument>() >> root;
        return {reply.arguments().at(0).toUInt(), root};
    }

    // Each item or menu signal is tied to a slot that records the label or bumps a counter.
    void follow(const QString& service) {
        connection_.connect(service, QStringLiteral("/StatusNotifierItem"), kItemInterface,
                            QStringLiteral("XAyatanaNewLabel"), this, SLOT(onLabel(QString, QString)));
        connection_.connect(service, QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("NewToolTip"),
                            this, SLOT(onToolTip()));
        connection_.connect(service, QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("NewTitle"),
                            this, SLOT(onTitle()));
        connection_.connect(service, QStringLiteral("/MenuBar"), kMenuInterface, QStringLiteral("LayoutUpdated"), this,
                            SLOT(onLayoutUpdated(uint, int)));
    }

    // Kept in registration order; a service that registers twice appears twice.
    QStringList registered;
    QStringList labels;
    int toolTipSignals = 0;
    int titleSignals = 0;
    int layoutUpdates = 0;

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) { registered.append(service); }
    // Accepted and ignored: the host flag changes only in the constructor or in announceHost().
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

    void onLabel(const QString& label, const QString&) { labels.append(label); }
    void onToolTip() { ++toolTipSignals; }
    void onTitle() { ++titleSignals; }
    void onLayoutUpdated(uint, int) { ++layoutUpdates; }

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    PrivateBus& bus_;
    // Starts as an unnamed connection, which the constructor replaces with the bus's own.
    QDBusConnection connection_{QString()};
    bool host_;
};

}  // namespace outlayer::testing
