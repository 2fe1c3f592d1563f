#include "OutlayerKit/dashboard/DonutLabelFit.h"

#include <algorithm>
#include <cmath>

namespace outlayer::DonutLabelFit {

double minimumSize(double naturalSize) noexcept {
    return std::min(naturalSize, std::max(readableFloor, smallestShare * naturalSize));
}

double fontSize(const std::vector<LineWidth>& lines, double width, double naturalSize) {
    if (!std::isfinite(naturalSize) || naturalSize <= 0) {
        return naturalSize;
    }
    // Written so that a NaN width fits nothing.
    const auto fitsAt = [&](double size) {
        return std::all_of(lines.begin(), lines.end(), [&](const LineWidth& line) { return line(size) <= width; });
    };
    const double smallest = minimumSize(naturalSize);
    double size = naturalSize;
    // Counted in steps from the natural size, so the sizes tried carry no summed rounding.
    for (int steps = 1; size > smallest && !fitsAt(size); ++steps) {
        size = std::max(smallest, naturalSize - steps * step);
    }
    return size;
}

}  // namespace outlayer::DonutLabelFit
