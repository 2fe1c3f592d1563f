#pragma once

#include "OutlayerUI/style/NamedColor.h"

#include <QColor>

class QPalette;

// The presentation values' named colours on screen. Each is decided where it is drawn, from the
// palette it is drawn with, so it follows the desktop's light or dark scheme: secondary is the
// palette's own secondary foreground (see Foreground), the accents a lighter set on a dark palette so
// they keep their contrast there, and clear is fully transparent.
namespace outlayer::NamedColors {

QColor color(NamedColor name, const QPalette& palette);

// The system's blue, for the places that ask for it by name; no presentation value carries it.
QColor blue(const QPalette& palette);

// The contrast ratio of two opaque colours by their relative luminance: 1 for equal colours, 21 for
// black and white.
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace outlayer::NamedColors
