#pragma once

#include "Outlayer/widgets/Angles.h"

#include "OutlayerKit/dashboard/DonutFold.h"
#include "OutlayerKit/wire/SpendLimit.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <optional>
#include <string>

namespace outlayer {

// One slice of a donut as drawn, identified by its id; the donut makes them, the limit arcs and the
// side labels read them.
struct Segment {
    std::string id;
    DonutFold::Group group;
    // The direction of the slice's middle in screen radians (0 points right, growing clockwise).
    double mid = 0;
    // The span in clock degrees.
    double startDegrees = 0;
    double endDegrees = 0;
    // The share of the ring; 0 when the ring's total is not positive.
    double fraction = 0;
    std::optional<SegmentHealth> health;
    std::optional<SpendLimit> limit;

    static double midRadians(double startDegrees, double endDegrees) noexcept {
        return Angles::radians(Angles::screenFromClock((startDegrees + endDegrees) / 2));
    }

    friend bool operator==(const Segment&, const Segment&) = default;
};

}  // namespace outlayer
