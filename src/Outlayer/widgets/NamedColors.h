#pragma once

#include "OutlayerUI/style/NamedColor.h"

#include <QColor>

class QPalette;

namespace outlayer {

// The colours the views name rather than give: the foreground levels and the system's accent
// colours, as health, limit and notice decorations use them. Each is decided where it is drawn,
// from the palette it is drawn with, so it follows the desktop's light or dark scheme: the levels
// are the palette's text colour (Foreground), the accents a lighter set on a dark palette, so they
// keep their contrast there. Clear is fully transparent. The names are the presentation values' own.
QColor namedColor(NamedColor name, const QPalette& palette);

}  // namespace outlayer
