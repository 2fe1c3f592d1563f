/*
 * Gives a widget a proxy style that paints its radio indicator as a disc coloured from the
 * palette, leaving every other element to the application's style. The ToggleLook functions pick
 * those colours. The on fill is the highlight unless it falls below minimumContrast against the
 * base colour, and the mark follows whichever fill was taken.
 */
#include "Outlayer/widgets/ToggleLook.h"

#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/NamedColors.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleOption>

#include <algorithm>

namespace outlayer {
namespace ToggleLook {

QColor offFill(const QPalette& palette) { return palette.color(QPalette::Base); }

QColor offEdge(const QPalette& palette) { return foregroundColor(Foreground::secondary, palette); }

QColor onFill(const QPalette& palette) {
    const QColor highlight = palette.color(QPalette::Highlight);
    return NamedColors::contrastRatio(highlight, offFill(palette)) >= minimumContrast ? highlight : palette.color(QPalette::Text);
}

QColor onMark(const QPalette& palette) {
    // With the highlight fill the mark is the highlighted-text colour, and with the text-colour
    // fill it is the base colour.
    return onFill(palette) == palette.color(QPalette::Highlight) ? palette.color(QPalette::HighlightedText)
                                                                 : offFill(palette);
}

}  // namespace ToggleLook

// Proxies a new instance of the current application style, made from its name.
ToggleLookStyle::ToggleLookStyle() : QProxyStyle(QApplication::style()->name()) {}

void ToggleLookStyle::apply(QWidget& button) {
    auto* style = new ToggleLookStyle;
    // Parented to the button so that the style is deleted along with it.
    style->setParent(&button);
    button.setStyle(style);
}

void ToggleLookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    if (element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette& palette = option->palette;
    const bool on = (option->state & State_On) != 0;
    const bool enabled = (option->state & State_Enabled) != 0;
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    const double side = std::min(box.width(), box.height());
    const QRectF disc(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Saved and restored so that the opacity, pen and brush do not carry over into the caller's
    // painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled) {
        painter->setOpacity(0.5);
    }
    if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ToggleLook::onFill(palette));
        painter->drawEllipse(disc);
        const double dot = side * 0.4;
        painter->setBrush(ToggleLook::onMark(palette));
        painter->drawEllipse(QRectF(disc.center().x() - dot / 2, disc.center().y() - dot / 2, dot, dot));
    } else {
        painter->setPen(QPen(ToggleLook::offEdge(palette), 1));
        painter->setBrush(ToggleLook::offFill(palette));
        // Inset by half the 1 px pen so the edge stays within the disc.
        painter->drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if ((option->state & State_HasFocus) != 0) {
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1.5));
        painter->setBrush(Qt::NoBrush);
        // The focus ring sits 1 px outside the disc.
        painter->drawEllipse(disc.adjusted(-1, -1, 1, 1));
    }
    painter->restore();
}

}  // namespace outlayer
