/*
 * Draws a ring of marks from an ArcGaugeGeometry that is recomputed from the widget's size and
 * Content each time it is needed. Arc marks are stroked along the middle circle, and the other
 * marks are rotated squares, each coloured by its index. An optional child label is centred in the
 * ring within the geometry's maximum width. Its placement is redone after a content change, a
 * resize and a layout request. The size policy asks for height-for-width.
 */
#include "Outlayer/widgets/ArcGauge.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/Foreground.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace outlayer {

ArcGauge::ArcGauge(QWidget* parent) : ArcGauge(Content{}, parent) {}

ArcGauge::ArcGauge(Content content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    assertMainThread();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The label is placed again because the geometry depends on the content's amounts, band ratio and
// seam points.
void ArcGauge::setContent(Content content) {
    assertMainThread();
    content_ = std::move(content);
    placeLabel();
    update();
}

// The gauge owns its label: setting the same pointer does nothing, and any other value deletes the
// old label. Passing null removes the label. show() is needed because setParent leaves the widget
// hidden.
void ArcGauge::setLabel(QWidget* label) {
    assertMainThread();
    if (label_ == label) {
        return;
    }
    delete label_;
    label_ = label;
    if (label_ != nullptr) {
        label_->setParent(this);
        label_->show();
        placeLabel();
    }
}

ArcGaugeGeometry ArcGauge::geometryFor(QSizeF size) const {
    return ArcGaugeGeometry::make(size.width(), size.height(), content_.amounts(), content_.bandRatio, content_.seamPoints);
}

QColor ArcGauge::spanColor(std::size_t index) const {
    // A span with no colour of its own gets the palette's secondary foreground, so it follows a
    // light or dark palette.
    return content_.colorOf(index, foregroundColor(Foreground::secondary, palette()));
}

void ArcGauge::placeLabel() {
    if (label_ == nullptr) {
        return;
    }
    const ArcGaugeGeometry geometry = geometryFor(QSizeF(size()));
    const QSize hint = label_->sizeHint();
    // The width is the size hint capped at the whole pixels of labelMaxWidth: a hint of 120 with a
    // maximum of 80.6 gives 80.
    const int width = std::min(hint.width(), static_cast<int>(std::floor(geometry.labelMaxWidth)));
    const int height = label_->hasHeightForWidth() ? label_->heightForWidth(width) : hint.height();
    // The label is centred on the geometry's point: a centre x of 100 with a width of 80 puts its
    // left edge at 60.
    label_->setGeometry(static_cast<int>(std::lround(geometry.labelCenterX - width / 2.0)),
                        static_cast<int>(std::lround(geometry.labelCenterY - height / 2.0)), width, height);
}

void ArcGauge::paintEvent(QPaintEvent* /*event*/) {
    const ArcGaugeGeometry geometry = geometryFor(QSizeF(size()));
    // A band of no thickness draws nothing (a pen of width 0 would be a hairline).
    if (!(geometry.band > 0)) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF center(geometry.centerX, geometry.centerY);
    const QRectF middleCircle = Angles::circleBounds(center, geometry.middleRadius);
    for (std::size_t i = 0; i < geometry.marks.size(); ++i) {
        const ArcGaugeGeometry::Mark& mark = geometry.marks[i];
        const QColor color = spanColor(i);
        if (mark.shape == ArcGaugeGeometry::Mark::Shape::arc) {
            // The flat cap makes each arc end exactly at its angles, so neighbouring spans meet
            // without overlap.
            QPen pen(color, geometry.band, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            QPainterPath arc;
            arc.arcMoveTo(middleCircle, Angles::qtFromClock(mark.startDegrees));
            // A clockwise mark from clock 0 to 90 starts at Qt 90 with a sweep of -90. arcMoveTo
            // first puts the path at the arc's start, so no line is drawn from the origin.
            arc.arcTo(middleCircle, Angles::qtFromClock(mark.startDegrees), Angles::qtSweep(mark.startDegrees, mark.endDegrees));
            painter.drawPath(arc);
        } else {
            painter.save();
            // The square is centred on the mark, turned by its middle angle, and sized band by
            // band, so it spans the ring's thickness.
            painter.translate(mark.centerX, mark.centerY);
            painter.rotate(mark.middleDegrees);
            const double half = geometry.band / 2;
            painter.fillRect(QRectF(-half, -half, geometry.band, geometry.band), color);
            painter.restore();
        }
    }
}

void ArcGauge::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLabel();
}

bool ArcGauge::event(QEvent* event) {
    // The middle view asks again for room when its size hint changes.
    if (event->type() == QEvent::LayoutRequest) {
        placeLabel();
    }
    return QWidget::event(event);
}

}  // namespace outlayer
