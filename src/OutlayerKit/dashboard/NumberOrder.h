#pragma once

#include <cmath>

namespace outlayer {

// Orders of doubles for sorting. `a < b` is no strict weak order once a NaN takes part (a NaN is
// "equal" to everything), and the standard sorts are undefined over such a comparator; these say
// where NaN goes instead.
namespace NumberOrder {

enum class NaNPlace { first, last };

// Ascending: −∞ < finite < +∞, −0 and +0 equivalent, every NaN equivalent to every other and placed
// before or after all numbers.
inline bool ascending(double a, double b, NaNPlace nanPlace) noexcept {
    const bool aIsNaN = std::isnan(a);
    const bool bIsNaN = std::isnan(b);
    if (aIsNaN || bIsNaN) {
        return nanPlace == NaNPlace::first ? aIsNaN && !bIsNaN : !aIsNaN && bIsNaN;
    }
    return a < b;
}

}  // namespace NumberOrder
}  // namespace outlayer
