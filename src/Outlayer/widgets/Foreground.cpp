/*
 * Derives each level from the active text colour by scaling its alpha: an opaque colour becomes
 * 0.55 for secondary and 0.3 for tertiary.
 */
#include "Outlayer/widgets/Foreground.h"

#include <QPalette>

namespace outlayer {

QColor foregroundColor(Foreground level, const QPalette& palette) {
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    switch (level) {
        case Foreground::primary: break;
        case Foreground::secondary: color.setAlphaF(color.alphaF() * 0.55f); break;
        case Foreground::tertiary: color.setAlphaF(color.alphaF() * 0.3f); break;
    }
    return color;
}

}  // namespace outlayer
