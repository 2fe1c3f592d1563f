#pragma once

#include <QColor>

class QPalette;

namespace outlayer {

// The hierarchy of text and symbol colours: primary for the main content, secondary for supporting
// text, tertiary for the least important and for disabled controls. All three are the desktop's
// text colour, the lower levels less opaque, so they follow any theme, high contrast included.
enum class Foreground { primary, secondary, tertiary };

QColor foregroundColor(Foreground level, const QPalette& palette);

}  // namespace outlayer
