#include "OutlayerKit/dashboard/ShareOfTotal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace outlayer::ShareOfTotal {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

double sum(std::span<const double> amounts, double scale) noexcept {
    double total = 0;
    for (const double amount : amounts) {
        total += amount * scale;
    }
    return total;
}

}  // namespace

std::vector<double> fractions(std::span<const double> amounts) {
    std::vector<double> result(amounts.size(), 0.0);
    double scale = 1;
    double total = sum(amounts, scale);
    if (total == infinity) {
        const auto infinite = std::count(amounts.begin(), amounts.end(), infinity);
        if (infinite > 0) {
            for (std::size_t i = 0; i < amounts.size(); ++i) {
                result[i] = amounts[i] == infinity ? 1.0 / static_cast<double>(infinite) : 0.0;
            }
            return result;
        }
        // Every amount is finite and only the sum overflowed: scaling by a power of two is exact
        // and brings the largest amount below 1, so the sum of n of them stays below n.
        double largest = 0;
        for (const double amount : amounts) {
            largest = std::max(largest, std::abs(amount));
        }
        scale = std::ldexp(1.0, -(std::ilogb(largest) + 1));
        total = sum(amounts, scale);
    }
    if (total > 0) {
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            result[i] = amounts[i] * scale / total;
        }
    }
    return result;
}

}  // namespace outlayer::ShareOfTotal
