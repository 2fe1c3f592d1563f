/*
 * Builds a Segment by copying a slice's angles and share and attaching the group, its id, the
 * health and the limit. mid is the slice's middle, converted from clock degrees to screen radians
 * through Angles.
 */
#include "Outlayer/popover/Segment.h"

#include "Outlayer/widgets/Angles.h"

#include <utility>

namespace outlayer {

Segment Segment::make(DonutFold::Group group, const DonutGeometry::Slice& slice, std::optional<SegmentHealth> health,
                      std::optional<SpendLimit> limit) {
    Segment segment;
    segment.id = group.id;
    segment.group = std::move(group);
    segment.mid = midOf(slice.startDegrees, slice.endDegrees);
    segment.startDegrees = slice.startDegrees;
    segment.endDegrees = slice.endDegrees;
    segment.fraction = slice.fraction;
    segment.health = std::move(health);
    segment.limit = std::move(limit);
    return segment;
}

double Segment::midOf(double startDegrees, double endDegrees) noexcept {
    // Averages the clock degrees first and converts once, so a span from 0 to 90 is taken at 45.
    return Angles::radians(Angles::screenFromClock((startDegrees + endDegrees) / 2));
}

}  // namespace outlayer
