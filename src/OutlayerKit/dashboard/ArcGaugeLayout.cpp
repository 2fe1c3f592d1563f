#include "OutlayerKit/dashboard/ArcGaugeLayout.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace outlayer::ArcGaugeLayout {
namespace {

// The weights scaled so that the largest is 1: shares stay the same, but neither the sum of huge
// weights nor weight × angle can overflow. An infinite weight takes the part of 1 and every finite
// one falls to 0, which is the limit of its share; negative weights count as 0 so that they cannot
// cancel positive ones out of the sum. NaN stays NaN.
std::vector<double> relativeWeights(const std::vector<double>& weights) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double largest = 0;
    bool anyInfinite = false;
    for (const double weight : weights) {
        if (weight == infinity) {
            anyInfinite = true;
        } else if (weight > largest) {
            largest = weight;
        }
    }
    std::vector<double> relative;
    relative.reserve(weights.size());
    for (const double weight : weights) {
        if (std::isnan(weight)) {
            relative.push_back(weight);
        } else if (anyInfinite) {
            relative.push_back(weight == infinity ? 1.0 : 0.0);
        } else {
            relative.push_back(weight > 0 ? weight / largest : 0.0);
        }
    }
    return relative;
}

}  // namespace

std::vector<double> widths(const std::vector<double>& weights, double available, double minimum) {
    const std::vector<double> relative = relativeWeights(weights);
    const std::size_t count = relative.size();
    std::vector<double> result(count, 0.0);
    std::vector<bool> pinned(count, false);
    std::size_t pinnedCount = 0;
    // Every pass pins at least one more index or ends, so this runs at most count + 1 times.
    for (;;) {
        double freeSum = 0;
        std::size_t freeCount = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!pinned[i]) {
                freeSum += relative[i];
                ++freeCount;
            }
        }
        result.assign(count, minimum);
        if (freeCount == 0) {
            break;
        }
        double rest = available - static_cast<double>(pinnedCount) * minimum;
        if (rest < 0) {
            rest = 0;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!pinned[i]) {
                result[i] = freeSum > 0 ? relative[i] * rest / freeSum : rest / static_cast<double>(freeCount);
            }
        }
        bool pinnedAny = false;
        for (std::size_t i = 0; i < count; ++i) {
            if (!pinned[i] && result[i] < minimum) {
                pinned[i] = true;
                ++pinnedCount;
                pinnedAny = true;
            }
        }
        if (!pinnedAny) {
            break;
        }
    }
    if (count > 0) {
        double sum = 0;
        for (const double width : result) {
            sum += width;
        }
        result.back() += available - sum;
    }
    return result;
}

std::vector<Span> spans(const std::vector<double>& weights, double start, double sweep, double gap,
                        double minimumSpan) {
    const std::size_t count = weights.size();
    if (count == 0) {
        return {};
    }
    const double segmentGap = gap >= 0 ? gap : 0.0;
    // One segment has no gap at all, even an infinite one.
    const double gaps = count > 1 ? static_cast<double>(count - 1) * segmentGap : 0.0;
    double available = sweep - gaps;
    if (!(available >= 0)) {
        available = 0;
    }
    double minimum = minimumSpan >= 0 ? minimumSpan : 0.0;
    const double equalShare = available / static_cast<double>(count);
    if (equalShare < minimum) {
        minimum = equalShare;
    }

    const std::vector<double> segmentWidths = widths(weights, available, minimum);
    std::vector<Span> result;
    result.reserve(count);
    double angle = start;
    for (std::size_t i = 0; i < count; ++i) {
        double end = angle + segmentWidths[i];
        // Adding widths and gaps one by one drifts by rounding; the arc still ends where it should.
        if (i + 1 == count && available > 0) {
            end = start + sweep;
        }
        result.push_back(Span{angle, end});
        angle = end + segmentGap;
    }
    return result;
}

}  // namespace outlayer::ArcGaugeLayout
