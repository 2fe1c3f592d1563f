/*
 * Maps a palette, or a widget's current palette, to light or dark through ColorScheme::isDark.
 */
#include "Outlayer/widgets/Appearance.h"

#include "Outlayer/shell/ColorScheme.h"

#include <QWidget>

namespace outlayer {

Appearance appearanceOf(const QPalette& palette) {
    return ColorScheme::isDark(palette) ? Appearance::dark : Appearance::light;
}

Appearance appearanceOf(const QWidget& widget) {
    return appearanceOf(widget.palette());
}

}  // namespace outlayer
