/*
 * Gives each card a padded column layout and paints a rounded fill with a hairline border, both in
 * the primary foreground colour at low opacity. Subclasses fill column() in their constructors.
 * sectionLabel builds the caption shared by all cards.
 */
#include "Outlayer/detail/SectionCard.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Foreground.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace outlayer {
namespace {

QColor withOpacity(QColor color, double opacity) {
    // This scales the colour's existing alpha, so the card's opacity constants stack on top of the
    // palette's own opacity.
    color.setAlphaF(color.alphaF() * static_cast<float>(opacity));
    return color;
}

}  // namespace

SectionCard::SectionCard(int spacing, QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    assertMainThread();
    // A padding of 12 gives a 12-pixel margin on every side.
    const int inset = static_cast<int>(padding);
    column_->setContentsMargins(inset, inset, inset, inset);
    column_->setSpacing(spacing);
    // Children are packed at the top left instead of being spread over extra height.
    column_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SectionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = foregroundColor(Foreground::primary, palette());
    // The stroke lies inside the border: the path is inset by half the line width.
    const double half = strokeWidth / 2;
    const QRectF shape = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    // The radius shrinks by half the stroke width along with the rectangle, so the stroke's outer
    // edge keeps a radius of 10: 10 − 0.25 = 9.75 on the path.
    path.addRoundedRect(shape, cornerRadius - half, cornerRadius - half);
    // Fill and stroke come from the same colour, at 5% and 8% of its alpha.
    painter.fillPath(path, withOpacity(primary, fillOpacity));
    painter.setPen(QPen(withOpacity(primary, strokeOpacity), strokeWidth));
    painter.drawPath(path);
}

DetailText* sectionLabel(std::string_view text, QWidget* parent) {
    return new DetailText(text,
                          {.role = FontRole::caption2, .weight = FontWeight::semibold, .foreground = Foreground::secondary},
                          parent);
}

}  // namespace outlayer
