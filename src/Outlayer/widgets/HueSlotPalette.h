#pragma once

#include "Outlayer/widgets/Appearance.h"

#include <QColor>

#include <array>
#include <cstdint>

// The colours of the services on the donuts, the all-services page and the breakdown: each service
// keeps its hue slot from one load to the next, and a slot number names one colour here.
namespace outlayer::HueSlotPalette {

inline constexpr int size = 14;

// The 14 colours, opaque sRGB, in slot order.
const std::array<QColor, size>& palette();

// Slot 0's colour, which the breakdown also uses on its own.
const QColor& firstColor();

// The colour of a slot: entry slot mod 14, its red, green and blue scaled by 0.72 once for each
// full turn of 14. A negative slot, which slot assignment never gives, wraps around the palette the
// same way (−1 is the last colour) and is never darkened.
QColor paletteColor(std::int64_t slot);

// The colour's sRGB red, green and blue scaled by 1 − amount, the amount held to [0, 1] (anything
// else, NaN included, leaves the colour as it is); its alpha stays.
QColor darkened(const QColor& color, double amount);

// The colour of the folded "Other" group, chosen for the appearance it is drawn in; never darkened.
QColor neutralColor(Appearance appearance);

}  // namespace outlayer::HueSlotPalette
