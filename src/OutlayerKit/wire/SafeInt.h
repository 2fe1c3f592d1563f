#pragma once

#include <cstdint>

namespace outlayer::SafeInt {

// A double as a signed 64-bit integer, never failing: NaN and infinities give 0, other values are
// clamped to ±(2^63 − 1024) (the largest doubles below 2^63) and truncated toward zero.
std::int64_t of(double value) noexcept;

}  // namespace outlayer::SafeInt
