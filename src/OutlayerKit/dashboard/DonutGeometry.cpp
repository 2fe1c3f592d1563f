#include "OutlayerKit/dashboard/DonutGeometry.h"

#include "OutlayerKit/dashboard/ShareOfTotal.h"

#include <cmath>
#include <numbers>

namespace outlayer {

DonutGeometry::DonutGeometry(const std::vector<std::pair<std::string, double>>& amounts, double ratio)
    : innerRatio(ratio) {
    std::vector<double> values;
    values.reserve(amounts.size());
    for (const auto& entry : amounts) {
        values.push_back(entry.second);
        total += entry.second;
    }
    const std::vector<double> fractions = ShareOfTotal::fractions(values);
    slices.reserve(amounts.size());
    double covered = 0;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        slices.push_back(Slice{amounts[i].first, fractions[i], covered * 360, (covered + fractions[i]) * 360});
        covered += fractions[i];
    }
}

std::optional<std::string> DonutGeometry::sliceID(double x, double y, double outerRadius) const {
    // hypot, not the root of the squares: those overflow for far points and would miss a huge ring.
    const double distance = std::hypot(x, y);
    // Written so that a NaN anywhere misses (hypot of ∞ and NaN is ∞).
    if (std::isnan(x) || std::isnan(y) || !(distance <= outerRadius && distance >= outerRadius * innerRatio)) {
        return std::nullopt;
    }
    double angle = std::atan2(y, x) + std::numbers::pi / 2;
    if (angle < 0) {
        angle += 2 * std::numbers::pi;
    }
    // An angle just short of a full turn rounds to 360 itself; no slice covers it and it falls
    // through to the last slice below.
    const double degrees = angle * 180 / std::numbers::pi;
    for (const Slice& slice : slices) {
        if (slice.startDegrees <= degrees && degrees < slice.endDegrees) {
            return slice.id;
        }
    }
    for (auto slice = slices.rbegin(); slice != slices.rend(); ++slice) {
        if (slice->fraction > 0) {
            return slice->id;
        }
    }
    return std::nullopt;
}

double DonutGeometry::seamInset(double fraction, double outerRadius, double ratio, double largestInset) {
    if (fraction > 0 && outerRadius > 0) {
        const double quarterInnerArc = outerRadius * 2 * std::numbers::pi * ratio * fraction * 0.25;
        const double quarterAngle = fraction * 360 * 0.25;
        return std::fmin(largestInset, std::fmin(quarterInnerArc, quarterAngle));
    }
    return largestInset;
}

}  // namespace outlayer
