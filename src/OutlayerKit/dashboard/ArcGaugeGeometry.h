#pragma once

#include "OutlayerKit/dashboard/ArcGaugeLayout.h"

#include <string>
#include <utility>
#include <vector>

namespace outlayer {

// Where a half-ring gauge, open at the bottom, draws its spans and its middle view inside the space
// it is offered. The gauge keeps a 2 : 1 frame, as large as fits and centred; its circle's centre is
// the middle of the frame's bottom edge. Angles are clock degrees (0 at 12 o'clock, clockwise) and
// the spans run from 270 over the top to 450. Coordinates are those of the offered space, y down.
struct ArcGaugeGeometry {
    // How one span is drawn: an arc along the band's middle line, or, for a span of 0.75° or less,
    // a square as wide as the band, turned by the span's middle angle and centred on that line.
    struct Mark {
        enum class Shape { arc, square };

        Shape shape = Shape::arc;
        double startDegrees = 0;
        double endDegrees = 0;
        double middleDegrees = 0;
        // The square's centre; the arc's point at its middle angle.
        double centerX = 0;
        double centerY = 0;

        friend bool operator==(const Mark&, const Mark&) = default;
    };

    double frameX = 0;
    double frameY = 0;
    double frameWidth = 0;
    double frameHeight = 0;
    double centerX = 0;
    double centerY = 0;
    // Outer radius, band thickness, radius of the band's middle line.
    double radius = 0;
    double band = 0;
    double middleRadius = 0;
    // Degrees per point along the middle line; 0 when there is no middle line.
    double degreesPerPoint = 0;
    // One per span, in order.
    std::vector<Mark> marks;
    // The middle view: centred here, never wider than the chord of the band's inner edge at its height.
    double labelCenterX = 0;
    double labelCenterY = 0;
    double labelMaxWidth = 0;

    // One span per (id, amount), sized by its share of the sum (equal shares when the sum is not
    // positive).
    // A space with no room for the band's middle line (a zero or negative size) has no spans, so it
    // never yields a NaN angle.
    static ArcGaugeGeometry make(double width, double height, const std::vector<std::pair<std::string, double>>& amounts,
                                 double bandRatio, double seamPoints);

    // The largest span that is still drawn as a square.
    static constexpr double squareLimitDegrees = 0.75;
};

}  // namespace outlayer
