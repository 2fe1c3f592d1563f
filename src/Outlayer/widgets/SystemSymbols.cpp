/*
 * Turns a symbol name into a one-colour pixmap. sourceOf picks the theme icon, a bundled SVG or
 * the fallback ring, and shape draws it in black at the device pixel size. pixmap then recolours
 * it and keeps it in QPixmapCache when running on the GUI thread. paint and icon are built on
 * pixmap, so every route shares one cache key of name, pixel side, colour, ratio and theme.
 */
#include "Outlayer/widgets/SystemSymbols.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>

namespace outlayer::SystemSymbols {
namespace {

struct Entry {
    std::string_view name;
    // A freedesktop symbolic icon of the same meaning, or empty.
    std::string_view themeIcon;
};

// Every symbol name the views use. Filled and badge-like symbols have no theme icon of the same
// shape, so they are always our own.
constexpr std::array entries{
    Entry{"chevron.left", "go-previous-symbolic"},
    Entry{"gearshape", "emblem-system-symbolic"},
    Entry{"arrow.clockwise", "view-refresh-symbolic"},
    Entry{"arrow.up", "go-up-symbolic"},
    Entry{"arrow.down", "go-down-symbolic"},
    Entry{"list.bullet", "view-list-bullet-symbolic"},
    Entry{"lock", "changes-prevent-symbolic"},
    Entry{"eye", "view-reveal-symbolic"},
    Entry{"eye.slash", "view-conceal-symbolic"},
    Entry{"exclamationmark.triangle", ""},
    Entry{"exclamationmark.triangle.fill", ""},
    Entry{"exclamationmark.octagon.fill", ""},
    Entry{"checkmark.circle.fill", ""},
    Entry{"xmark.circle", ""},
    Entry{"xmark.circle.fill", ""},
    Entry{"minus.circle.fill", ""},
    Entry{"plus.circle.fill", ""},
    Entry{"chart.pie", ""},
    Entry{"key.slash", ""},
    Entry{"gauge.with.dots.needle.67percent", ""},
};

const Entry* find(std::string_view name) {
    // A linear search of the table. The pointer returned points into the static array and stays
    // valid.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

QString resourcePath(std::string_view name) {
    // The Qt resource path of the SVG; for example, "gearshape" gives
    // ":/outlayer/symbols/gearshape.svg".
    return QStringLiteral(":/outlayer/symbols/") + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
           QStringLiteral(".svg");
}

// The stand-in for a symbol nobody draws: a ring with a dot.
void paintFallback(QPainter& painter, const QRectF& square) {
    // Drawn in black because pixmap keeps only the coverage and fills in the colour. The pen is a
    // tenth of the side and at least 1. For example, side 14 gives pen 1.4, ring inset 0.7 + 0.84
    // = 1.54 and dot radius 1.68.
    const double side = square.width();
    QPen pen(Qt::black, std::max(1.0, side / 10));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = pen.widthF() / 2 + side * 0.06;
    painter.drawEllipse(square.adjusted(inset, inset, -inset, -inset));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const double dot = side * 0.12;
    painter.drawEllipse(square.center(), dot, dot);
}

// The shape of the symbol in black on transparent, `side` device pixels square.
QImage shape(std::string_view name, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF square(0, 0, side, side);
    // Each case scopes its painter so that it ends before the image is returned.
    switch (sourceOf(name)) {
        case Source::themeIcon: {
            const QIcon themed = QIcon::fromTheme(*themeIconName(name));
            QPainter painter(&image);
            themed.paint(&painter, image.rect());
            break;
        }
        case Source::ownDrawing: {
            QSvgRenderer renderer(resourcePath(name));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, square);
            break;
        }
        case Source::fallback: {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paintFallback(painter, square);
            break;
        }
    }
    return image;
}

}  // namespace

std::optional<QString> themeIconName(std::string_view name) {
    const Entry* entry = find(name);
    // Unknown names, and names whose table entry has no theme icon, give none.
    if (entry == nullptr || entry->themeIcon.empty()) {
        return std::nullopt;
    }
    return QString::fromLatin1(entry->themeIcon.data(), static_cast<qsizetype>(entry->themeIcon.size()));
}

bool hasOwnDrawing(std::string_view name) {
    // Both conditions must hold, so an SVG for a name missing from the table is not used.
    return find(name) != nullptr && QFile::exists(resourcePath(name));
}

Source sourceOf(std::string_view name) {
    // The order matters. The theme icon wins only when the current theme actually has it, then
    // comes the bundled SVG, and otherwise the fallback.
    if (const auto themed = themeIconName(name); themed && QIcon::hasThemeIcon(*themed)) {
        return Source::themeIcon;
    }
    return hasOwnDrawing(name) ? Source::ownDrawing : Source::fallback;
}

QPixmap pixmap(std::string_view name, int size, const QColor& color, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Non-positive ratios count as 1, negative sizes count as 0, and the side is at least 1 pixel.
    // For example, size 14 at ratio 1.5 gives 21.
    const int side = std::max(1, static_cast<int>(std::lround(std::max(size, 0) * ratio)));
    // Rows and buttons ask for the same few symbols on every paint: keep what was drawn, per icon
    // theme (a theme change draws afresh). The pixmap cache belongs to the GUI thread.
    const bool cached = QCoreApplication::instance() != nullptr &&
                        QThread::currentThread() == QCoreApplication::instance()->thread();
    // The colour goes in as eight hex digits of ARGB and the theme names come last. So another
    // colour, ratio or theme gives another cache entry.
    const QString key = cached ? QStringLiteral("outlayer.symbol:%1:%2:%3:%4:%5:%6")
                                     .arg(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())))
                                     .arg(side)
                                     .arg(color.rgba64().toArgb32(), 8, 16, QLatin1Char('0'))
                                     .arg(ratio)
                                     .arg(QIcon::themeName(), QIcon::fallbackThemeName())
                               : QString();
    if (QPixmap found; cached && QPixmapCache::find(key, &found)) {
        return found;
    }
    QImage image = shape(name, side);
    // Keep the drawing's coverage, take the colour.
    QPainter painter(&image);
    // SourceIn keeps each pixel's alpha from the shape and replaces its colour with the fill.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    // The painter must end before the image is converted.
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    // The ratio makes the pixmap draw at `size` layout units.
    result.setDevicePixelRatio(ratio);
    if (cached) {
        QPixmapCache::insert(key, result);
    }
    return result;
}

void paint(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color) {
    const double side = std::min(rect.width(), rect.height());
    // The negated test also turns away a NaN side.
    if (!(side > 0)) {
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(name, static_cast<int>(std::ceil(side)), color, ratio);
    // A 20 by 14 rect gives a 14 square starting 3 in from the left. The pixmap is scaled into it,
    // so a fractional side still fills exactly.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(target, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
}

QIcon icon(std::string_view name, const QColor& color, const QColor& disabledColor) {
    QIcon result;
    // Each state gets ten pixmaps, five sizes at ratios 1 and 2, so the icon can pick among them.
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int side : {12, 16, 22, 24, 32}) {
            result.addPixmap(pixmap(name, side, color, ratio), QIcon::Normal);
            result.addPixmap(pixmap(name, side, disabledColor, ratio), QIcon::Disabled);
        }
    }
    return result;
}

}  // namespace outlayer::SystemSymbols
