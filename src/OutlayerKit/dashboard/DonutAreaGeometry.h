#pragma once

#include "OutlayerKit/dashboard/DonutLabelLayout.h"

#include <array>

namespace outlayer {

// Where the parts of the spending donut go inside its ring area: the ring (kept clear of a label
// band on each side and a margin above and below), the centre block, the label columns and the
// leader line from a slice to its label. Coordinates are the ring area's, y down.
struct DonutAreaGeometry {
    struct Constants {
        // Inner radius as a share of the outer.
        double innerRatio = 0.62;
        // Width kept free on each side of the ring for labels.
        double labelBandWidth = 118;
        // Space kept free above and below the ring.
        double verticalInset = 14;
        // Horizontal gap between the ring and a label.
        double labelGap = 12;
        // Smallest vertical gap between two labels of one side.
        double labelMinGap = 5;
        // Margin of the label columns at the top and the bottom.
        double labelEdgeMargin = 4;
        // Height assumed for a label not measured yet.
        double estimatedLabelHeight = 26;
    };

    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    // A label's box: its left edge, its width and its vertical centre.
    struct Box {
        double left = 0;
        double width = 0;
        double centerY = 0;
        friend bool operator==(const Box&, const Box&) = default;
    };

    // How far outside the ring a leader starts, and the length of its last, horizontal stretch.
    static constexpr double leaderStartOffset = 2;
    static constexpr double elbowOffset = 6;
    // The centre block is this many inner radii wide.
    static constexpr double centerBlockRatio = 1.7;

    double width = 0;
    double height = 0;
    double centerX = 0;
    double centerY = 0;
    double outerRadius = 0;
    double innerRadius = 0;
    Constants constants{};

    // A negative or NaN size counts as 0, so no part of the result is NaN.
    static DonutAreaGeometry make(double width, double height, const Constants& constants);
    // With the donut's own constants.
    static DonutAreaGeometry make(double width, double height);

    double centerBlockWidth() const noexcept { return centerBlockRatio * innerRadius; }
    // The width of every label box: what is left beside the ring after the gap, never negative.
    double labelBoxWidth() const noexcept;
    // The x of a column's edge nearest the ring.
    double labelInnerEdge(DonutLabelLayout::Side side) const noexcept;
    // The vertical range the label columns stay in.
    double labelTop() const noexcept { return constants.labelEdgeMargin; }
    double labelBottom() const noexcept;

    // The three points of a placement's leader: from just outside the ring on the line through the
    // anchor, to the elbow, to the column's edge at the label's height.
    std::array<Point, 3> leader(const DonutLabelLayout::Placement& placement) const noexcept;
    Box labelBox(const DonutLabelLayout::Placement& placement) const noexcept;

    // The side labels for these requests, in this area.
    DonutLabelLayout layoutLabels(const std::vector<DonutLabelLayout::Request>& requests) const;
};

}  // namespace outlayer
