#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>
#include <string_view>

class QPainter;

// The named symbols the views show ("chevron.left", "gearshape", "checkmark.circle.fill", ...), each
// drawn in one colour. A name maps to the desktop icon theme's symbolic icon where the theme has one
// of the same meaning, else to a drawing of our own (resources/symbols/); a name neither knows still
// draws a small ring, so a view never shows a hole where its symbol should be.
namespace outlayer::SystemSymbols {

enum class Source { themeIcon, ownDrawing, fallback };

// Where `name` is drawn from with the current icon theme.
Source sourceOf(std::string_view name);

// The freedesktop icon name tried first for `name`, when there is one.
std::optional<QString> themeIconName(std::string_view name);

// Whether we ship a drawing for `name`.
bool hasOwnDrawing(std::string_view name);

// The symbol in `color`, `size` layout units square, at the given device pixel ratio.
QPixmap pixmap(std::string_view name, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// Paints the symbol into `rect` (kept square and centred).
void paint(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color);

// An icon for buttons and menu items: `color` when enabled, `disabledColor` when disabled.
QIcon icon(std::string_view name, const QColor& color, const QColor& disabledColor);

}  // namespace outlayer::SystemSymbols
