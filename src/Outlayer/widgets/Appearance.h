#pragma once

class QPalette;
class QWidget;

namespace outlayer {

// Light or dark, decided where a colour is drawn: from the palette the widget is drawn with, which
// follows the desktop (the same rule as ColorScheme), so a widget given a dark palette draws dark.
enum class Appearance { light, dark };

Appearance appearanceOf(const QPalette& palette);
Appearance appearanceOf(const QWidget& widget);

}  // namespace outlayer
