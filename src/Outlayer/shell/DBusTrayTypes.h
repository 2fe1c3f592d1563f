#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QIcon;

namespace outlayer {

// The wire types of the tray item and its menu, as the freedesktop tray protocols spell them.

// One icon image: width, height and ARGB32 pixels in network byte order, "(iiay)".
struct SniIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniIconPixmapList = QList<SniIconPixmap>;

// "(sa(iiay)ss)": icon name, icon images, title, description.
struct SniToolTip {
    QString iconName;
    SniIconPixmapList iconPixmaps;
    QString title;
    QString description;
};

// One menu node with its properties and its children, "(ia{sv}av)"; each child travels as a variant.
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// "(ia{sv})"
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// "(ias)"
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// "(isvu)"
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data{QVariant(0)};  // never empty: the bus cannot carry an invalid variant
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// Registers the types above with Qt D-Bus; idempotent.
void registerDBusTrayTypes();

// The icon's images at the sizes panels ask for, in the wire form.
SniIconPixmapList iconPixmaps(const QIcon& icon);

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& value);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& value);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& value);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& value);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& value);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& value);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& value);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& value);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& value);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& value);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& value);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& value);

}  // namespace outlayer

Q_DECLARE_METATYPE(outlayer::SniIconPixmap)
Q_DECLARE_METATYPE(outlayer::SniToolTip)
Q_DECLARE_METATYPE(outlayer::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(outlayer::DBusMenuItemProperties)
Q_DECLARE_METATYPE(outlayer::DBusMenuItemKeys)
Q_DECLARE_METATYPE(outlayer::DBusMenuEvent)
