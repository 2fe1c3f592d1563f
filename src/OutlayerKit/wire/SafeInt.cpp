#include "OutlayerKit/wire/SafeInt.h"

#include <algorithm>
#include <cmath>

namespace outlayer::SafeInt {

std::int64_t of(double value) noexcept {
    if (!std::isfinite(value)) {
        return 0;
    }
    constexpr double bound = 9223372036854774784.0;  // 2^63 - 1024
    return static_cast<std::int64_t>(std::trunc(std::clamp(value, -bound, bound)));
}

}  // namespace outlayer::SafeInt
