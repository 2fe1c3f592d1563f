/*
 * Places the parts of the spending donut inside a ring area of a given size. `make` fixes the
 * size, centre and radii once; every other method derives its answer from those stored fields and
 * the constants. The label columns sit `labelGap` beyond the ring on each side, and `layoutLabels`
 * hands the ring and the column range to `DonutLabelLayout`. `leader` and `labelBox` then turn
 * each resulting placement into drawing coordinates.
 */
#include "OutlayerKit/dashboard/DonutAreaGeometry.h"

#include <algorithm>
#include <cmath>

namespace outlayer {
namespace {

// `value > 0` is false for NaN, so NaN maps to 0 just as negatives do.
double nonNegative(double value) noexcept { return value > 0 ? value : 0; }

}  // namespace

DonutAreaGeometry DonutAreaGeometry::make(double width, double height, const Constants& constants) {
    DonutAreaGeometry geometry;
    geometry.constants = constants;
    geometry.width = nonNegative(width);
    geometry.height = nonNegative(height);
    geometry.centerX = geometry.width / 2;
    geometry.centerY = geometry.height / 2;
    // The ring must leave a label band on both sides and an inset above and below. For 400 × 200:
    // min(400 − 236, 200 − 28) = 164, so the outer radius is 82 and the inner radius is 50.84.
    const double fits = std::min(geometry.width - 2 * constants.labelBandWidth, geometry.height - 2 * constants.verticalInset);
    geometry.outerRadius = nonNegative(fits / 2);
    geometry.innerRadius = constants.innerRatio * geometry.outerRadius;
    return geometry;
}

DonutAreaGeometry DonutAreaGeometry::make(double width, double height) { return make(width, height, Constants{}); }

double DonutAreaGeometry::labelBoxWidth() const noexcept {
    // With the 400-wide example this is 200 − 82 − 12 = 106.
    return nonNegative(width / 2 - outerRadius - constants.labelGap);
}

double DonutAreaGeometry::labelInnerEdge(DonutLabelLayout::Side side) const noexcept {
    const double reach = outerRadius + constants.labelGap;
    return side == DonutLabelLayout::Side::right ? centerX + reach : centerX - reach;
}

double DonutAreaGeometry::labelBottom() const noexcept {
    // `max` keeps the bottom at or below the top even when the height is under twice the margin,
    // as `layout` requires.
    return std::max(constants.labelEdgeMargin, height - constants.labelEdgeMargin);
}

std::array<DonutAreaGeometry::Point, 3> DonutAreaGeometry::leader(const DonutLabelLayout::Placement& placement) const noexcept {
    // Scaled from the centre, so a ring under one unit of radius does not divide by almost nothing.
    const double scale = (outerRadius + leaderStartOffset) / std::max(outerRadius, 1.0);
    // The anchor is pushed out along its radius. With radius 82 the scale is 84 ÷ 82.
    const Point start{centerX + (placement.arcX - centerX) * scale, centerY + (placement.arcY - centerY) * scale};
    const bool right = placement.side == DonutLabelLayout::Side::right;
    const double edge = labelInnerEdge(placement.side);
    // The elbow sits `elbowOffset` from the column edge on the ring's side, at the label's height.
    return {start, Point{right ? edge - elbowOffset : edge + elbowOffset, placement.y}, Point{edge, placement.y}};
}

DonutAreaGeometry::Box DonutAreaGeometry::labelBox(const DonutLabelLayout::Placement& placement) const noexcept {
    const double boxWidth = labelBoxWidth();
    const double edge = labelInnerEdge(placement.side);
    const double left = placement.side == DonutLabelLayout::Side::right ? edge : edge - boxWidth;
    return Box{left, boxWidth, placement.y};
}

DonutLabelLayout DonutAreaGeometry::layoutLabels(const std::vector<DonutLabelLayout::Request>& requests) const {
    // The outer radius is passed as the anchor radius, so anchors fall on the ring's outer edge.
    return DonutLabelLayout::layout(requests, centerX, centerY, outerRadius, constants.labelMinGap, labelTop(),
                                    labelBottom());
}

}  // namespace outlayer
