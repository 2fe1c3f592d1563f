/*
 * Maps service hue slots to colours. A fixed table of 14 colours is darkened once for each full
 * turn past the table, with red, green and blue scaled together. A separate neutral colour is
 * chosen by appearance.
 */
#include "Outlayer/widgets/HueSlotPalette.h"

#include <cmath>

namespace outlayer::HueSlotPalette {

const std::array<QColor, size>& palette() {
    static const std::array<QColor, size> colors{
        QColor(0x4F, 0x86, 0xF7), QColor(0x46, 0xB3, 0x6B), QColor(0xE8, 0xB8, 0x4B), QColor(0xE0, 0x5C, 0x5C),
        QColor(0x9B, 0x7B, 0xE0), QColor(0x3F, 0xB4, 0xC4), QColor(0xE8, 0x8A, 0xB8), QColor(0x6C, 0x7B, 0xE0),
        QColor(0x8F, 0xBF, 0x45), QColor(0xE8, 0x89, 0x4B), QColor(0x5F, 0xC2, 0xA0), QColor(0xC4, 0x6F, 0xD4),
        QColor(0xB0, 0x89, 0x4F), QColor(0x7A, 0x8C, 0xA0),
    };
    return colors;
}

const QColor& firstColor() {
    return palette().front();
}

QColor paletteColor(std::int64_t slot) {
    // Euclidean division, so a negative slot still lands inside the palette.
    std::int64_t index = slot % size;
    std::int64_t turns = slot / size;
    if (index < 0) {
        index += size;
        turns -= 1;
    }
    const QColor& base = palette()[static_cast<std::size_t>(index)];
    if (turns < 1) {
        return base;
    }
    // Slot 15 is entry 1 with amount 0.28, a factor of 0.72. Slot 29 is entry 1 with factor 0.72²
    // ≈ 0.52.
    return darkened(base, 1.0 - std::pow(0.72, static_cast<double>(turns)));
}

QColor darkened(const QColor& color, double amount) {
    const QColor rgb = color.toRgb();
    // An amount of 1 or more gives black at the same alpha. NaN fails both tests and keeps the
    // factor at 1.
    const double factor = amount >= 1 ? 0.0 : amount > 0 ? 1.0 - amount : 1.0;
    const auto scaled = [factor](float component) { return static_cast<float>(static_cast<double>(component) * factor); };
    return QColor::fromRgbF(scaled(rgb.redF()), scaled(rgb.greenF()), scaled(rgb.blueF()), rgb.alphaF());
}

QColor neutralColor(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(0x9A, 0xA4, 0xB2) : QColor(0x6B, 0x74, 0x80);
}

}  // namespace outlayer::HueSlotPalette
