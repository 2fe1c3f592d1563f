/*
 * Keeps a single dark-or-light flag for the desktop and emits darkChanged only when it flips,
 * re-checking on each application palette change and, from Qt 6.5, on each colour-scheme hint
 * change.
 */
#include "Outlayer/shell/ColorScheme.h"

#include "Outlayer/app/MainThread.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace outlayer {

ColorScheme::ColorScheme(QObject* parent) : QObject(parent) {
    assertMainThread();
    dark_ = isDark(QGuiApplication::palette());
    qApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &ColorScheme::update);
#endif
}

bool ColorScheme::isDark(const QPalette& palette) {
    // Example: a window colour of lightness 127 counts as dark, 128 as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

bool ColorScheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        update();
    }
    return QObject::eventFilter(watched, event);
}

void ColorScheme::update() {
    bool dark = isDark(QGuiApplication::palette());
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // A known hint overrides the palette; Unknown leaves the palette's answer in place.
    if (QGuiApplication::styleHints()->colorScheme() != Qt::ColorScheme::Unknown) {
        dark = QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
    }
#endif
    // Both sources can fire for one change, so an unchanged value emits nothing.
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    emit darkChanged(dark_);
}

}  // namespace outlayer
