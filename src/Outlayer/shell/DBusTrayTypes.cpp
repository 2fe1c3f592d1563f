/*
 * Teaches Qt D-Bus the tray and menu structures: the StatusNotifierItem icon pixmap and tooltip,
 * and the dbusmenu layout item, property set, key set and event, each written and read as one
 * structure, field by field in a fixed order. registerDBusTrayTypes must run before any of these
 * types is sent or received, and may be called any number of times. iconPixmaps turns a QIcon into
 * the list of sized big-endian ARGB images that icon properties carry.
 */
#include "Outlayer/shell/DBusTrayTypes.h"

#include <QDBusMetaType>
#include <QIcon>
#include <QImage>
#include <QtEndian>

#include <mutex>

namespace outlayer {

void registerDBusTrayTypes() {
    // call_once makes repeated calls, even from several threads, register only once.
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<SniIconPixmap>();
        qDBusRegisterMetaType<SniIconPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        // Signals and slots name the lists by their aliases; the bus export looks the types up by
        // those names.
        qRegisterMetaType<SniIconPixmapList>("outlayer::SniIconPixmapList");
        qRegisterMetaType<DBusMenuItemPropertiesList>("outlayer::DBusMenuItemPropertiesList");
        qRegisterMetaType<DBusMenuItemKeysList>("outlayer::DBusMenuItemKeysList");
        qRegisterMetaType<DBusMenuEventList>("outlayer::DBusMenuEventList");
    });
}

SniIconPixmapList iconPixmaps(const QIcon& icon) {
    SniIconPixmapList result;
    // The icon is rendered at these six sides; a side that gives a null image is skipped, so the
    // list may be shorter or empty, and the stored size comes from the image, which may be smaller
    // than the side asked for.
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        // ARGB32 holds each pixel as one unpremultiplied 32-bit value, which the loop below reads
        // whole.
        const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            continue;
        }
        SniIconPixmap pixmap;
        pixmap.width = image.width();
        pixmap.height = image.height();
        // Four bytes per pixel, widened before multiplying; example: a 22×22 image needs 1936
        // bytes.
        pixmap.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<uchar*>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Writing each value big-endian gives the byte order alpha, red, green, blue
                // whatever the host's order.
                qToBigEndian<quint32>(row[x], out);
                out += 4;
            }
        }
        result.append(pixmap);
    }
    return result;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& value) {
    argument.beginStructure();
    // Width, height, then bytes is the wire order; the reader below must use the same order.
    argument << value.width << value.height << value.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& value) {
    argument.beginStructure();
    argument >> value.width >> value.height >> value.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& value) {
    argument.beginStructure();
    argument << value.iconName << value.iconPixmaps << value.title << value.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& value) {
    argument.beginStructure();
    argument >> value.iconName >> value.iconPixmaps >> value.title >> value.description;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& value) {
    argument.beginStructure();
    argument << value.id << value.properties;
    // Children go as an array of variants, each wrapping a whole layout item written by this same
    // operator, so nesting is recursive.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : value.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& value) {
    argument.beginStructure();
    argument >> value.id >> value.properties;
    // Cleared first so reading into a used item keeps no old children.
    value.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant wrapped;
        argument >> wrapped;
        DBusMenuLayoutItem child;
        const QVariant inner = wrapped.variant();
        // A child from the bus arrives as a raw QDBusArgument still to be read; a variant built in
        // the process already holds the item.
        if (inner.canConvert<QDBusArgument>()) {
            inner.value<QDBusArgument>() >> child;
        } else {
            child = inner.value<DBusMenuLayoutItem>();
        }
        value.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& value) {
    argument.beginStructure();
    argument << value.id << value.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& value) {
    argument.beginStructure();
    argument >> value.id >> value.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& value) {
    argument.beginStructure();
    argument << value.id << value.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& value) {
    argument.beginStructure();
    argument >> value.id >> value.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& value) {
    argument.beginStructure();
    // Id, event name, data variant and timestamp, in wire order; the reader below matches it.
    argument << value.id << value.eventId << value.data << value.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& value) {
    argument.beginStructure();
    argument >> value.id >> value.eventId >> value.data >> value.timestamp;
    argument.endStructure();
    return argument;
}

}  // namespace outlayer
