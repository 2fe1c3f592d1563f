/*
 * Resolves named colours against a palette, choosing the dark or light variant of each accent from
 * the palette's appearance. Also computes the contrast ratio between two colours.
 */
#include "Outlayer/widgets/NamedColors.h"

#include "Outlayer/widgets/Appearance.h"
#include "Outlayer/widgets/Foreground.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace outlayer::NamedColors {
namespace {

bool isDark(const QPalette& palette) {
    return appearanceOf(palette) == Appearance::dark;
}

}  // namespace

QColor color(NamedColor name, const QPalette& palette) {
    const bool dark = isDark(palette);
    switch (name) {
        case NamedColor::secondary: return foregroundColor(Foreground::secondary, palette);
        case NamedColor::green: return dark ? QColor(0x3C, 0xCB, 0x64) : QColor(0x2A, 0xA1, 0x4A);
        case NamedColor::orange: return dark ? QColor(0xFF, 0xA2, 0x33) : QColor(0xE6, 0x80, 0x00);
        case NamedColor::red: return dark ? QColor(0xFF, 0x5E, 0x55) : QColor(0xDC, 0x32, 0x2B);
        // Clear, and any value the switch does not list, falls through to fully transparent.
        case NamedColor::clear: break;
    }
    return QColor(0, 0, 0, 0);
}

QColor blue(const QPalette& palette) {
    return isDark(palette) ? QColor(0x3D, 0x9B, 0xFF) : QColor(0x1A, 0x6F, 0xE8);
}

double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& color) {
        const auto channel = [](double value) {
            // sRGB channels are linearised before they are weighted: low values scale linearly,
            // and the rest follow the 2.4 power curve.
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // Dividing the larger by the smaller makes the ratio the same in either order and never below
    // 1. White against a 0.5 grey gives 1.05 / 0.264 ≈ 4.0.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

}  // namespace outlayer::NamedColors
