#pragma once
// The doubles that geometry and ordering tests feed in to check that nothing breaks on them.

#include <limits>

namespace outlayer::testing {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline const double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double huge = std::numeric_limits<double>::max();

}  // namespace outlayer::testing
