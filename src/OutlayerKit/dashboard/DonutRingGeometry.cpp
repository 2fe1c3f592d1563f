/*
 * Turns (id, amount) pairs and a view size into drawable ring sectors. Each sector takes its slice
 * angles from `DonutGeometry` and its seam inset from `DonutGeometry::seamInset`. Its outer and
 * inner arcs are then shortened at both ends so that the seam stays a constant width along the
 * radius.
 */
#include "OutlayerKit/dashboard/DonutRingGeometry.h"

#include "OutlayerKit/dashboard/DonutGeometry.h"

#include <algorithm>
#include <cmath>

namespace outlayer {
namespace {

constexpr double degreesPerRadian = 57.29577951308232;

// The angle, seen from the centre, by which a line `inset` away from a radius meets the circle of
// `radius`: 90° when it never meets it.
double edgeShift(double inset, double radius) {
    // The negated test also sends a NaN radius to 90, which later collapses that arc.
    if (!(radius > inset)) {
        return 90;
    }
    // A negative inset counts as 0. Example: an inset of 1.5 on radius 82 gives asin(0.0183) ≈
    // 1.05°.
    return std::asin(std::max(0.0, inset) / radius) * degreesPerRadian;
}

}  // namespace

DonutRingGeometry DonutRingGeometry::make(double width, double height,
                                          const std::vector<std::pair<std::string, double>>& amounts, double innerRatio,
                                          double maxSeamInset) {
    DonutRingGeometry result;
    const double side = std::min(width, height);
    // The ring fits the smaller side. A non-positive side gives radius 0.
    result.outerRadius = side > 0 ? side * 0.5 : 0.0;
    result.innerRadius = innerRatio > 0 ? innerRatio * result.outerRadius : 0.0;
    result.centerX = width > 0 ? width / 2 : 0.0;
    result.centerY = height > 0 ? height / 2 : 0.0;

    const DonutGeometry donut(amounts, innerRatio);
    result.sectors.reserve(donut.slices.size());
    for (const DonutGeometry::Slice& slice : donut.slices) {
        const double fraction = slice.fraction;
        Sector sector;
        sector.fraction = fraction;
        sector.startDegrees = slice.startDegrees;
        sector.endDegrees = slice.endDegrees;
        // The inset is measured against the outer radius. For fraction 0.005 on radius 82 with
        // ratio 0.62, the quarter inner arc is about 0.40 and the quarter angle is 0.45, so the
        // inset is about 0.40.
        sector.inset = DonutGeometry::seamInset(fraction, result.outerRadius, innerRatio, maxSeamInset);

        const double middle = (sector.startDegrees + sector.endDegrees) / 2;
        const double outerShift = edgeShift(sector.inset, result.outerRadius);
        sector.outerStartDegrees = sector.startDegrees + outerShift;
        sector.outerEndDegrees = sector.endDegrees - outerShift;
        // Visibility depends only on the outer arc. A slice too thin for its seams, or an empty
        // ring, is hidden.
        sector.visible = fraction > 0 && result.outerRadius > 0 && sector.outerEndDegrees > sector.outerStartDegrees;
        if (!sector.visible) {
            // A hidden or shrunk-away arc becomes a point at the slice's middle, so it never ends
            // up reversed.
            sector.outerStartDegrees = sector.outerEndDegrees = middle;
        }
        // An inner radius of 0 yields a 90° shift, so the inner arc collapses to the middle point.
        const double innerShift = edgeShift(sector.inset, result.innerRadius);
        sector.innerStartDegrees = sector.startDegrees + innerShift;
        sector.innerEndDegrees = sector.endDegrees - innerShift;
        if (!(sector.innerEndDegrees > sector.innerStartDegrees)) {
            sector.innerStartDegrees = sector.innerEndDegrees = middle;
        }
        result.sectors.push_back(sector);
    }
    return result;
}

}  // namespace outlayer
