/*
 * Paints a one-unit horizontal line in the window text colour at 12% opacity, at a fixed height
 * and as wide as its layout allows.
 */
#include "Outlayer/widgets/Divider.h"

#include <QPainter>
#include <QPalette>

namespace outlayer {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

QSize Divider::sizeHint() const { return QSize(1, 1); }

void Divider::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(0.12F);
    painter.fillRect(rect(), color);
}

}  // namespace outlayer
