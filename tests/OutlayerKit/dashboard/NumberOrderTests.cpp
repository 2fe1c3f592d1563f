/*
 * Checks NumberOrder::ascending, a less-than over doubles that takes a NaNPlace saying whether
 * NaNs sort before or after every number. One test checks the strict weak order laws over every
 * pair and triple of edge values, for both placements. The other sorts a short list and checks
 * where the NaNs land.
 */
#include "OutlayerKit/dashboard/NumberOrder.h"

#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace outlayer {
namespace {

using NumberOrder::NaNPlace;

using testing::inf;
using testing::nan;

// Edge values: NaNs of both signs and a signaling NaN, both infinities, the largest magnitudes,
// both zeros and the smallest subnormal.
const std::vector<double> samples = {nan,  -nan, -inf, -1e308, -1.0, -0.0, 0.0, 5e-324,
                                     1.0,  1e308, inf, std::numeric_limits<double>::signaling_NaN()};

TEST(NumberOrder, IsAStrictWeakOrderWithNaNAndInfinities) {
    for (const NaNPlace place : {NaNPlace::first, NaNPlace::last}) {
        SCOPED_TRACE(place == NaNPlace::first ? "NaN first" : "NaN last");
        const auto less = [place](double a, double b) { return NumberOrder::ascending(a, b, place); };
        // Two values are equivalent when neither is less. For a strict weak order this relation
        // must be transitive as well, which is what the standard sorts require of a comparator.
        const auto equivalent = [&less](double a, double b) { return !less(a, b) && !less(b, a); };
        for (const double a : samples) {
            EXPECT_FALSE(less(a, a)) << a;
            for (const double b : samples) {
                if (less(a, b)) {
                    EXPECT_FALSE(less(b, a)) << a << " " << b;
                }
                for (const double c : samples) {
                    if (less(a, b) && less(b, c)) {
                        EXPECT_TRUE(less(a, c)) << a << " " << b << " " << c;
                    }
                    if (equivalent(a, b) && equivalent(b, c)) {
                        EXPECT_TRUE(equivalent(a, c)) << a << " " << b << " " << c;
                    }
                }
            }
        }
    }
}

TEST(NumberOrder, SortsNaNToTheChosenEnd) {
    const auto sorted = [](NaNPlace place) {
        std::vector<double> values = {1.0, nan, -inf, 0.0, inf, -nan, -1.0};
        // The checks ask only that both end slots hold a NaN and that the five numbers between
        // them come out in numeric order.
        std::stable_sort(values.begin(), values.end(),
                         [place](double a, double b) { return NumberOrder::ascending(a, b, place); });
        return values;
    };
    const std::vector<double> first = sorted(NaNPlace::first);
    EXPECT_TRUE(std::isnan(first[0]) && std::isnan(first[1]));
    EXPECT_EQ(std::vector<double>(first.begin() + 2, first.end()), (std::vector<double>{-inf, -1.0, 0.0, 1.0, inf}));

    const std::vector<double> last = sorted(NaNPlace::last);
    EXPECT_EQ(std::vector<double>(last.begin(), last.end() - 2), (std::vector<double>{-inf, -1.0, 0.0, 1.0, inf}));
    EXPECT_TRUE(std::isnan(last[5]) && std::isnan(last[6]));
}

}  // namespace
}  // namespace outlayer
