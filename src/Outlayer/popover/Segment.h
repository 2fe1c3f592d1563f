#pragma once

#include "OutlayerKit/dashboard/DonutFold.h"
#include "OutlayerKit/dashboard/DonutGeometry.h"
#include "OutlayerKit/wire/SpendLimit.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <optional>
#include <string>

namespace outlayer {

// One slice of a donut as drawn: its folded group, where it lies on the ring and what decorates it.
// The donut makes them; the limit arcs and the side labels read them. Identified by `id`.
struct Segment {
    // The group's id.
    std::string id;
    DonutFold::Group group;
    // The direction of the slice's middle in radians, 0 pointing right and growing clockwise on
    // screen (y down), as the side labels measure it.
    double mid = 0;
    // The slice's span in degrees clockwise from the top of the ring.
    double startDegrees = 0;
    double endDegrees = 0;
    // The slice's share of the ring; 0 when the ring's total is not positive.
    double fraction = 0;
    std::optional<SegmentHealth> health;
    std::optional<SpendLimit> limit;

    // The segment of `group` laid out as `slice`.
    static Segment make(DonutFold::Group group, const DonutGeometry::Slice& slice,
                        std::optional<SegmentHealth> health = std::nullopt,
                        std::optional<SpendLimit> limit = std::nullopt);

    // The screen direction, in radians, of the middle of a span given in clock degrees.
    static double midOf(double startDegrees, double endDegrees) noexcept;

    friend bool operator==(const Segment&, const Segment&) = default;
};

}  // namespace outlayer
