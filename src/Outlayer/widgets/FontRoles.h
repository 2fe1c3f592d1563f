#pragma once

#include <QFont>
#include <QPointF>
#include <QStringView>

#include <optional>

class QPainter;

namespace outlayer {

// The named text styles the views use, mapped onto the desktop's own font: every role is the
// desktop's general font at a size relative to it, so the views follow the user's font and scale.
enum class FontRole {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

enum class FontWeight { regular, medium, semibold, bold };

namespace FontRoles {

// The role's font, derived from `base` (the application's font by default). A weight given here
// replaces the role's own (headline is semibold, the others regular).
QFont font(FontRole role, std::optional<FontWeight> weight = std::nullopt);
QFont font(FontRole role, std::optional<FontWeight> weight, const QFont& base);

// The general font at an explicit size in layout units (device-independent pixels, the unit of
// every size and inset of the views), for the large figures that name their own size.
QFont sizedFont(double pixelSize, FontWeight weight);
QFont sizedFont(double pixelSize, FontWeight weight, const QFont& base);

// The role's size as a share of the desktop's body size.
double relativeSize(FontRole role) noexcept;

QFont::Weight qtWeight(FontWeight weight) noexcept;

}  // namespace FontRoles

// Text whose digits all take the width of the widest digit, so a figure keeps its width when it
// changes (Qt before 6.7 cannot ask the font for tabular figures).
namespace MonospacedDigits {

double advance(const QFont& font, QStringView text);
// Draws `text` with its baseline starting at `origin`, in the painter's current pen.
void draw(QPainter& painter, QPointF origin, const QFont& font, QStringView text);

}  // namespace MonospacedDigits
}  // namespace outlayer
