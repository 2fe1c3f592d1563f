#include "Outlayer/widgets/NamedColors.h"

#include "Outlayer/widgets/Appearance.h"
#include "Outlayer/widgets/Foreground.h"

#include <QPalette>

namespace outlayer {

QColor namedColor(NamedColor name, const QPalette& palette) {
    const bool dark = appearanceOf(palette) == Appearance::dark;
    switch (name) {
        case NamedColor::primary: return foregroundColor(Foreground::primary, palette);
        case NamedColor::secondary: return foregroundColor(Foreground::secondary, palette);
        case NamedColor::tertiary: return foregroundColor(Foreground::tertiary, palette);
        case NamedColor::green: return dark ? QColor(0x3C, 0xCB, 0x64) : QColor(0x2A, 0xA1, 0x4A);
        case NamedColor::orange: return dark ? QColor(0xFF, 0xA2, 0x33) : QColor(0xE6, 0x80, 0x00);
        case NamedColor::red: return dark ? QColor(0xFF, 0x5E, 0x55) : QColor(0xDC, 0x32, 0x2B);
        case NamedColor::blue: return dark ? QColor(0x3D, 0x9B, 0xFF) : QColor(0x1A, 0x6F, 0xE8);
        case NamedColor::clear: break;
    }
    return QColor(0, 0, 0, 0);
}

}  // namespace outlayer
