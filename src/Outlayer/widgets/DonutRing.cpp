/*
 * Draws the donut ring from geometry recomputed on each paint out of the current size and content,
 * so setContent only stores the content and schedules a repaint. Each visible sector is filled as
 * one closed path in the colour of its mark.
 */
#include "Outlayer/widgets/DonutRing.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/Foreground.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace outlayer {

DonutRing::DonutRing(QWidget* parent) : DonutRing(Content{}, parent) {}

DonutRing::DonutRing(Content content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    assertMainThread();
    // The donut's own hit area lies under the ring.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DonutRing::setContent(Content content) {
    assertMainThread();
    content_ = std::move(content);
    update();
}

DonutRingGeometry DonutRing::geometryFor(QSizeF size) const {
    return DonutRingGeometry::make(size.width(), size.height(), content_.amounts(), content_.innerRatio, content_.maxSeamInset);
}

QColor DonutRing::sectorColor(std::size_t index) const {
    return content_.colorOf(index, foregroundColor(Foreground::secondary, palette()));
}

void DonutRing::paintEvent(QPaintEvent* /*event*/) {
    const DonutRingGeometry geometry = geometryFor(QSizeF(size()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF center(geometry.centerX, geometry.centerY);
    const QRectF outer = Angles::circleBounds(center, geometry.outerRadius);
    const QRectF inner = Angles::circleBounds(center, geometry.innerRadius);
    for (std::size_t i = 0; i < geometry.sectors.size(); ++i) {
        const DonutRingGeometry::Sector& sector = geometry.sectors[i];
        // Skipped sectors keep their index, so later sectors still take the colour of the mark at
        // the same index.
        if (!sector.visible) {
            continue;
        }
        QPainterPath path;
        // The outline runs along the outer arc from start to end, in to the inner arc's end, back
        // along the inner arc to its start, and closes into one ring segment; the geometry's clock
        // angles are converted for Qt on each call.
        path.arcMoveTo(outer, Angles::qtFromClock(sector.outerStartDegrees));
        path.arcTo(outer, Angles::qtFromClock(sector.outerStartDegrees),
                   Angles::qtSweep(sector.outerStartDegrees, sector.outerEndDegrees));
        path.lineTo(Angles::pointOnCircle(center, geometry.innerRadius, sector.innerEndDegrees));
        path.arcTo(inner, Angles::qtFromClock(sector.innerEndDegrees),
                   Angles::qtSweep(sector.innerEndDegrees, sector.innerStartDegrees));
        path.closeSubpath();
        painter.fillPath(path, sectorColor(i));
    }
}

}  // namespace outlayer
