#pragma once

// Rendering widgets offscreen for tests: light and dark palettes, an image at a chosen device pixel
// ratio, colour samples at layout coordinates, and the PNG kept in the build folder for people to
// look at.

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace outlayer::testing {

enum class Look { light, dark };

inline const char* lookName(Look look) { return look == Look::dark ? "dark" : "light"; }

inline QPalette paletteFor(Look look) {
    QPalette palette;
    const bool dark = look == Look::dark;
    const QColor window = dark ? QColor(0x24, 0x24, 0x28) : QColor(0xF6, 0xF6, 0xF6);
    const QColor text = dark ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x1A, 0x1A, 0x1A);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Button, window);
    }
    return palette;
}

// Palettes for telling a control's two states apart: the light and dark ones above, and a dark one
// whose selection colour is a deep blue close to its dark field colour, as some desktop themes have.
inline std::vector<std::pair<const char*, QPalette>> twoStatePalettes() {
    QPalette deep = paletteFor(Look::dark);
    deep.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9E));
    deep.setColor(QPalette::HighlightedText, Qt::white);
    return {{"light", paletteFor(Look::light)}, {"dark", paletteFor(Look::dark)}, {"dark-deep-selection", deep}};
}

// The widget at its size in its own palette, over the palette's window colour.
inline QImage renderAsIs(QWidget& widget, qreal devicePixelRatio = 2.0) {
    widget.ensurePolished();
    QImage image(widget.size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The widget at `size`, drawn over its palette's window colour.
inline QImage render(QWidget& widget, QSize size, Look look, qreal devicePixelRatio = 2.0) {
    widget.setPalette(paletteFor(look));
    widget.resize(size);
    widget.ensurePolished();
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixel under a point given in layout units.
inline QColor pixelAt(const QImage& image, QPointF point) {
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(std::floor(point.x() * ratio)), static_cast<int>(std::floor(point.y() * ratio)));
}

// Whether two colours agree within `tolerance` in every channel (0-255).
inline bool sameColor(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel inside `box` (layout units) has `color`; the whole image without a box.
inline bool anyPixel(const QImage& image, const QColor& color, int tolerance = 6, QRectF box = {}) {
    const qreal ratio = image.devicePixelRatio();
    const QRect area = box.isNull() ? image.rect()
                                    : QRect(QPoint(static_cast<int>(std::floor(box.left() * ratio)), static_cast<int>(std::floor(box.top() * ratio))),
                                            QPoint(static_cast<int>(std::ceil(box.right() * ratio)) - 1,
                                                   static_cast<int>(std::ceil(box.bottom() * ratio)) - 1))
                                          .intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (sameColor(image.pixelColor(x, y), color, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

// `color` drawn over `background` with its own alpha.
inline QColor over(const QColor& color, const QColor& background) {
    const double a = color.alphaF();
    const auto mix = [a](int top, int bottom) { return static_cast<int>(std::lround(top * a + bottom * (1 - a))); };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()), mix(color.blue(), background.blue()));
}

// The application's font at a desktop's size for the life of a test; the default without a size.
class DesktopFont {
public:
    explicit DesktopFont(std::optional<double> points) {
        if (points) {
            QFont font = saved_;
            font.setPointSizeF(*points);
            QApplication::setFont(font);
        }
    }
    ~DesktopFont() { QApplication::setFont(saved_); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont saved_ = QApplication::font();
};

// What a person sees on a screen whose available area is `available`: the desktop in a plain grey,
// each of `windows` drawn at its place in the given order (later ones on top) in the look, cut at
// the area's edges as the screen cuts them.
inline QImage screenPicture(const std::vector<QWidget*>& windows, const QRect& available, Look look) {
    QImage image(available.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x6E, 0x77, 0x80));
    QPainter painter(&image);
    for (QWidget* window : windows) {
        window->setPalette(paletteFor(look));
        window->ensurePolished();
        painter.drawPixmap(window->frameGeometry().topLeft() - available.topLeft(), window->grab());
    }
    return image;
}

// Keeps the image as <build>/tests/png/<name>.png.
inline bool keepPng(const QImage& image, const QString& name) {
    const QString folder = QStringLiteral(OUTLAYER_TEST_BINARY_DIR "/png");
    QDir().mkpath(folder);
    return image.save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
}

}  // namespace outlayer::testing
