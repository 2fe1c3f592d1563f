/*
 * Turns the donut's segments into limit arcs and paints them. arcs depends on Content alone. For
 * each segment with a limit, it asks SpendLimitText::fillArc for the filled span on the arc
 * radius, tints it by the limit level, and dims it while a different segment is hovered.
 * paintEvent strokes those arcs with a round-capped pen of the content's line width. setContent
 * replaces the whole content and repaints.
 */
#include "Outlayer/widgets/LimitArcsView.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/NamedColors.h"

#include "OutlayerUI/notices/SpendLimitText.h"

#include <QPainter>
#include <QPainterPath>

namespace outlayer {
namespace {

// The ring's own seam inset, which the arc keeps clear of too.
constexpr double kSeamInset = 1.5;
constexpr double kDimmedOpacity = 0.35;

}  // namespace

LimitArcsView::LimitArcsView(QWidget* parent) : QWidget(parent) {
    // Hover and clicks belong to the donut underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

void LimitArcsView::setContent(Content content) {
    assertMainThread();
    content_ = std::move(content);
    update();
}

double LimitArcsView::arcRadius(const Content& content) noexcept {
    // Example: an inner radius of 60, a gap of 3 and a line of 3 give 55.5, so the stroke's outer
    // edge sits exactly one gap inside the ring.
    return content.innerRadius - content.gap - content.lineWidth * 0.5;
}

// With a line of 3 this is 1.5 + 1.5 + 1 = 4.
double LimitArcsView::endInset(const Content& content) noexcept { return content.lineWidth * 0.5 + kSeamInset + 1; }

std::vector<LimitArcsView::Arc> LimitArcsView::arcs(const Content& content) {
    const double radius = arcRadius(content);
    std::vector<Arc> result;
    for (const Segment& segment : content.segments) {
        if (!segment.limit) {
            continue;
        }
        const auto span =
            SpendLimitText::fillArc(segment.limit->percent, segment.startDegrees, segment.endDegrees, radius, endInset(content));
        if (!span) {
            continue;
        }
        // With no hovered segment, every arc is drawn at full opacity.
        const bool dimmed = content.hoveredID && *content.hoveredID != segment.id;
        result.push_back(Arc{segment.id, span->first, span->second, radius, SpendLimitText::tint(segment.limit->level),
                             dimmed ? kDimmedOpacity : 1.0});
    }
    return result;
}

void LimitArcsView::paintEvent(QPaintEvent* /*event*/) {
    assertMainThread();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Arc& arc : arcs(content_)) {
        QPen pen(NamedColors::color(arc.tint, palette()), content_.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setOpacity(arc.opacity);
        QPainterPath path;
        const QRectF bounds = Angles::circleBounds(content_.center, arc.radius);
        // Moving to the arc's start first keeps the path from drawing a straight line in from its
        // initial point at (0, 0).
        path.arcMoveTo(bounds, Angles::qtFromClock(arc.startDegrees));
        path.arcTo(bounds, Angles::qtFromClock(arc.startDegrees), Angles::qtSweep(arc.startDegrees, arc.endDegrees));
        painter.drawPath(path);
    }
}

}  // namespace outlayer
