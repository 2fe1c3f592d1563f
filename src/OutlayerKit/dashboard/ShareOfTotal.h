#pragma once

#include <span>
#include <vector>

namespace outlayer::ShareOfTotal {

// Each amount's fraction of the sum of all of them (in input order), or 0 for every amount when
// that sum is not positive. A sum that only overflows is worked out on the amounts scaled down
// by a power of two, so huge amounts keep their proportions; when amounts are infinite, the
// infinite ones share the whole equally and the finite ones get nothing (the limit of their
// fractions). A NaN amount makes the sum NaN and every fraction 0.
std::vector<double> fractions(std::span<const double> amounts);

}  // namespace outlayer::ShareOfTotal
