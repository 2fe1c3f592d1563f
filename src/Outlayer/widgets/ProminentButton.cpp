/*
 * Paints a push button itself: a rounded fill in the palette's highlight colour, lightened on
 * hover and darkened while pressed, plus a focus outline and the centred title in the
 * highlighted-text colour. The base class still supplies the text, the states and the size, which
 * is widened here for the larger fill.
 */
#include "Outlayer/widgets/ProminentButton.h"

#include <QPainter>

namespace outlayer {
namespace {

constexpr double kCornerRadius = 5;
// The fill reaches past the title further than the style's frame does.
constexpr int kExtraWidth = 16;

}  // namespace

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setDefault(true);
    // Painted again as the pointer comes and goes.
    setAttribute(Qt::WA_Hover);
}

QSize ProminentButton::sizeHint() const { return QPushButton::sizeHint() + QSize(kExtraWidth, 0); }

void ProminentButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    QColor fill = colors.color(QPalette::Highlight);
    if (isDown()) {
        fill = fill.darker(115);
    } else if (underMouse()) {
        fill = fill.lighter(108);
    }
    if (!isEnabled()) {
        // Half opacity applies to everything painted after this point: the fill, the focus ring
        // and the title.
        painter.setOpacity(0.5);
    }
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
    const QColor mark = colors.color(QPalette::HighlightedText);
    if (hasFocus()) {
        painter.setPen(QPen(mark, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), kCornerRadius - 2, kCornerRadius - 2);
    }
    painter.setPen(mark);
    painter.setFont(font());
    // The title is read with mnemonics, so "&" marks a shortcut instead of showing; pass escaped
    // text to show it literally.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}

}  // namespace outlayer
