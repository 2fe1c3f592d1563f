/*
 * Converts between clock degrees and Qt's painter angles, clamps Qt sixteenths to int, and places
 * points and bounding squares on circles.
 */
#include "Outlayer/widgets/Angles.h"

#include <climits>
#include <cmath>

namespace outlayer::Angles {

int qtSixteenths(double qtDegrees) noexcept {
    // 90 Qt degrees give 1440. A NaN input stays NaN after rounding, and an infinity or 1e12
    // clamps to INT_MAX.
    const double sixteenths = std::round(qtDegrees * 16.0);
    if (std::isnan(sixteenths)) {
        return 0;
    }
    if (sixteenths >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (sixteenths <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(sixteenths);
}

QPointF pointOnCircle(QPointF center, double radius, double clockDegrees) noexcept {
    // Center (50, 50), radius 10: clock 0 gives (50, 40) at the top, since y grows downward, and
    // clock 90 gives (60, 50).
    const double theta = radians(screenFromClock(clockDegrees));
    return {center.x() + radius * std::cos(theta), center.y() + radius * std::sin(theta)};
}

QRectF circleBounds(QPointF center, double radius) noexcept {
    return {center.x() - radius, center.y() - radius, 2 * radius, 2 * radius};
}

}  // namespace outlayer::Angles
