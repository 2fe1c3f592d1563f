/*
 * Serves the tray menu over com.canonical.dbusmenu from a flat TrayMenu: id 0 is the root and
 * every item is its direct child. The provider is asked again on setProvider, AboutToShow,
 * AboutToShowGroup and the panel's "opened" event; a new revision and LayoutUpdated follow only
 * when ids or bus properties differ. Clicks arrive through Event or EventGroup and the item's
 * action runs on a later event loop pass. Single-id slots answer an unknown id with the UnknownId
 * error, while the group calls skip or list such ids.
 */
#include "Outlayer/shell/DBusMenuExporter.h"

#include "Outlayer/app/MainThread.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QTimer>

namespace outlayer {

namespace {

// dbusmenu reads '_' as a mnemonic marker; a literal underscore is doubled.
QString dbusMenuLabel(const QString& label) {
    // Example: "a_b" becomes "a__b", which the panel shows as a_b with no mnemonic.
    QString text = label;
    text.replace(QLatin1Char('_'), QStringLiteral("__"));
    return text;
}

QVariantMap allProperties(const TrayMenuItem& item) {
    QVariantMap properties;
    // A separator carries only its type; label, enabled and shortcut are left out.
    if (item.separator) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), dbusMenuLabel(item.label));
    properties.insert(QStringLiteral("enabled"), item.enabled);
    properties.insert(QStringLiteral("visible"), true);
    if (!item.shortcut.isEmpty()) {
        // One chord, Control plus the item's key, as the list of string lists the property uses;
        // the constructor registers QList<QStringList> so it can be sent.
        const QList<QStringList> shortcut{QStringList{QStringLiteral("Control"), item.shortcut}};
        properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcut));
    }
    return properties;
}

QVariantMap rootProperties() {
    return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
}

QVariantMap filtered(const QVariantMap& properties, const QStringList& names) {
    // An empty name list means every property.
    if (names.isEmpty()) {
        return properties;
    }
    QVariantMap result;
    for (const QString& name : names) {
        const auto found = properties.constFind(name);
        if (found != properties.constEnd()) {
            result.insert(name, *found);
        }
    }
    return result;
}

bool sameMenu(const TrayMenu& left, const TrayMenu& right) {
    if (left.items.size() != right.items.size()) {
        return false;
    }
    for (std::size_t index = 0; index < left.items.size(); ++index) {
        // Only ids and bus properties are compared, so items that differ just in fields outside
        // the properties, such as the action, count as the same.
        if (left.items[index].id != right.items[index].id ||
            allProperties(left.items[index]) != allProperties(right.items[index])) {
            return false;
        }
    }
    return true;
}

const QString kUnknownId = QStringLiteral("com.canonical.dbusmenu.UnknownId");

}  // namespace

DBusMenuExporter::DBusMenuExporter(QObject* parent) : QObject(parent) {
    registerDBusTrayTypes();
    qDBusRegisterMetaType<QList<QStringList>>();
}

void DBusMenuExporter::setProvider(Provider provider) {
    assertMainThread();
    provider_ = std::move(provider);
    rebuild();
}

QString DBusMenuExporter::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

bool DBusMenuExporter::rebuild() {
    assertMainThread();
    // Without a provider the menu is empty, which still differs from a non-empty one and so bumps
    // the revision.
    TrayMenu fresh = provider_ ? provider_().numbered() : TrayMenu{};
    if (sameMenu(fresh, menu_)) {
        menu_ = std::move(fresh);  // the actions may capture newer state
        return false;
    }
    menu_ = std::move(fresh);
    // Example: the revision starts at 1 and becomes 2 on the first changed menu; parent 0 tells
    // the panel to re-read from the root.
    ++revision_;
    emit LayoutUpdated(revision_, 0);
    return true;
}

bool DBusMenuExporter::knownId(int id) const {
    // The root, id 0, is always known, even with an empty menu.
    return id == 0 || menu_.find(id) != nullptr;
}

QVariantMap DBusMenuExporter::propertiesOf(int id, const QStringList& names) const {
    if (id == 0) {
        return filtered(rootProperties(), names);
    }
    const TrayMenuItem* item = menu_.find(id);
    return item != nullptr ? filtered(allProperties(*item), names) : QVariantMap{};
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 DBusMenuLayoutItem& layout) {
    assertMainThread();
    if (!knownId(parentId)) {
        sendErrorReply(kUnknownId, QStringLiteral("no menu item with this id"));
        return revision_;
    }
    layout = DBusMenuLayoutItem{parentId, propertiesOf(parentId, propertyNames), {}};
    // Items have no submenus, so children are listed only under the root and one level deep; a
    // depth of 0 returns the root alone, any other depth, including -1, all items.
    if (parentId == 0 && recursionDepth != 0) {
        for (const TrayMenuItem& item : menu_.items) {
            layout.children.append(DBusMenuLayoutItem{item.id, propertiesOf(item.id, propertyNames), {}});
        }
    }
    return revision_;
}

DBusMenuItemPropertiesList DBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                               const QStringList& propertyNames) {
    assertMainThread();
    DBusMenuItemPropertiesList result;
    // An empty list asks for every item.
    QList<int> wanted = ids;
    if (wanted.isEmpty()) {
        wanted.append(0);
        for (const TrayMenuItem& item : menu_.items) {
            wanted.append(item.id);
        }
    }
    // Unknown ids are left out of the answer with no error.
    for (const int id : wanted) {
        if (knownId(id)) {
            result.append(DBusMenuItemProperties{id, propertiesOf(id, propertyNames)});
        }
    }
    return result;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
    assertMainThread();
    if (!knownId(id)) {
        sendErrorReply(kUnknownId, QStringLiteral("no menu item with this id"));
        // After an error reply the returned value is not sent, but the slot's type still needs
        // one.
        return QDBusVariant(QVariant(0));
    }
    const QVariantMap properties = propertiesOf(id, {name});
    if (!properties.contains(name)) {
        sendErrorReply(QStringLiteral("com.canonical.dbusmenu.UnknownProperty"), QStringLiteral("no such property"));
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(properties.value(name));
}

bool DBusMenuExporter::activate(int id) {
    const TrayMenuItem* item = menu_.find(id);
    if (item == nullptr) {
        return false;
    }
    // Disabled items and separators still report success but run nothing.
    if (item->enabled && !item->separator && item->action) {
        // After the reply: the action may open a window or end the process.
        QTimer::singleShot(0, this, [action = item->action] { action(); });
    }
    return true;
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    assertMainThread();
    if (!knownId(id)) {
        sendErrorReply(kUnknownId, QStringLiteral("no menu item with this id"));
        return;
    }
    if (eventId == QLatin1String("clicked")) {
        activate(id);
    } else if (eventId == QLatin1String("opened") && id == 0) {
        // Panels that skip AboutToShow still get a fresh menu for the next opening; a panel that
        // asked AboutToShow for this opening has been told once already.
        if (!openingAnnounced_) {
            emit menuAboutToShow();
        }
        // Cleared so a later opening that comes without AboutToShow announces again.
        openingAnnounced_ = false;
        rebuild();
    } else if (eventId == QLatin1String("closed") && id == 0) {
        // A menu closed without "opened" also clears the mark, so the next opening is announced.
        openingAnnounced_ = false;
    }
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList& events) {
    assertMainThread();
    QList<int> idErrors;
    for (const DBusMenuEvent& event : events) {
        if (!knownId(event.id)) {
            idErrors.append(event.id);
        } else if (event.eventId == QLatin1String("clicked")) {
            activate(event.id);
        }
    }
    // An error only when every id was unknown; a partly bad list returns the bad ids and still
    // runs the good clicks, and an empty list is not an error.
    if (!events.isEmpty() && idErrors.size() == events.size()) {
        sendErrorReply(kUnknownId, QStringLiteral("no menu item with these ids"));
    }
    return idErrors;
}

bool DBusMenuExporter::AboutToShow(int id) {
    assertMainThread();
    if (!knownId(id)) {
        sendErrorReply(kUnknownId, QStringLiteral("no menu item with this id"));
        return false;
    }
    // Only the root has children, so no other id can need a layout update.
    if (id != 0) {
        return false;
    }
    openingAnnounced_ = true;
    emit menuAboutToShow();
    // The result tells the panel whether it must fetch the layout again.
    return rebuild();
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    assertMainThread();
    QList<int> updatesNeeded;
    // Only the root triggers a rebuild; known item ids add nothing to the answer.
    idErrors.clear();
    for (const int id : ids) {
        if (!knownId(id)) {
            idErrors.append(id);
        } else if (id == 0) {
            openingAnnounced_ = true;
            emit menuAboutToShow();
            if (rebuild()) {
                updatesNeeded.append(0);
            }
        }
    }
    return updatesNeeded;
}

}  // namespace outlayer
