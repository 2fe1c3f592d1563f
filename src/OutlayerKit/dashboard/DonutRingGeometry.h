#pragma once

#include <string>
#include <utility>
#include <vector>

namespace outlayer {

// Where the donut's ring draws its sectors inside the space it is offered: a ring centred in the
// space with the largest radius that fits, one sector per (id, amount) in order, laid out as clockwise from the top,
// each sized by its share of the sum. Neighbouring sectors are kept apart by a seam: each sector's
// two straight edges move into it, parallel, by the sector's inset, so the seam is as wide at the
// outer edge as at the inner. Angles are clock degrees (0 at 12 o'clock, clockwise); coordinates
// are those of the offered space, y down.
struct DonutRingGeometry {
    struct Sector {
        double fraction = 0;
        // The slice's span before the seam.
        double startDegrees = 0;
        double endDegrees = 0;
        // How far each straight edge moves in, in layout units.
        double inset = 0;
        // Whether anything of the sector shows: a positive share with room left between its edges.
        bool visible = false;
        // The outline after the seam: the outer arc from outerStart to outerEnd, then the inner arc
        // back from innerEnd to innerStart. Where the edges meet before the inner circle, the inner
        // arc shrinks to the point at the sector's middle.
        double outerStartDegrees = 0;
        double outerEndDegrees = 0;
        double innerStartDegrees = 0;
        double innerEndDegrees = 0;

        friend bool operator==(const Sector&, const Sector&) = default;
    };

    double centerX = 0;
    double centerY = 0;
    double outerRadius = 0;
    double innerRadius = 0;
    std::vector<Sector> sectors;

    // A zero or negative size gives a ring of radius 0 whose sectors are all invisible, with no NaN.
    static DonutRingGeometry make(double width, double height, const std::vector<std::pair<std::string, double>>& amounts,
                                  double innerRatio, double maxSeamInset);
};

}  // namespace outlayer
