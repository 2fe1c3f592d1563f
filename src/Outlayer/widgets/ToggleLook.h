#pragma once

#include <QColor>
#include <QProxyStyle>

class QPalette;

namespace outlayer {

// The colours of a two-state control (a weekday toggle, a radio button) taken from palette roles that
// stay clearly apart in light and dark palettes alike: the desktop's own style draws the two states
// of some controls in nearly the same dark grey. An off control is the field colour inside an edge in
// the secondary text colour; an on control is filled with the selection colour, or with the text
// colour where a palette's selection colour stands too close to its field colour.
namespace ToggleLook {

// The least contrast the two states keep between their fills.
inline constexpr double minimumContrast = 3.0;

QColor offFill(const QPalette& palette);
QColor offEdge(const QPalette& palette);
QColor onFill(const QPalette& palette);
// The mark drawn on the on fill: a letter, a radio button's dot.
QColor onMark(const QPalette& palette);

}  // namespace ToggleLook

// Draws radio buttons' indicators in the toggle look; everything else as the base style does.
class ToggleLookStyle final : public QProxyStyle {
    Q_OBJECT

public:
    ToggleLookStyle();

    // Gives `button` a style of its own (a widget's style does not reach its children), owned by it.
    static void apply(QWidget& button);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace outlayer
