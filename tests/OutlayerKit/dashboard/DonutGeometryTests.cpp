#include "OutlayerKit/dashboard/DonutGeometry.h"

#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace outlayer {
namespace {

using Amounts = std::vector<std::pair<std::string, double>>;
using Slice = DonutGeometry::Slice;

using testing::inf;
using testing::nan;
using testing::huge;

// Slices with ids a, b, c, … for these amounts.
DonutGeometry ring(const std::vector<double>& amounts, double innerRatio = 0.62) {
    Amounts pairs;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        pairs.emplace_back(std::string(1, static_cast<char>('a' + i)), amounts[i]);
    }
    return DonutGeometry(pairs, innerRatio);
}

// The point at `radius` from the centre in the direction of `degrees` (0 at the top, clockwise on a
// screen whose y grows downward).
std::pair<double, double> pointAt(double degrees, double radius) {
    const double radians = degrees * std::numbers::pi / 180;
    return {radius * std::sin(radians), -radius * std::cos(radians)};
}

TEST(DonutGeometry, SlicesFollowTheAmountsFromTheTop) {
    const DonutGeometry geometry = ring({1, 3});
    EXPECT_EQ(geometry.total, 4);
    EXPECT_EQ(geometry.innerRatio, 0.62);
    EXPECT_EQ(geometry.slices, (std::vector<Slice>{{"a", 0.25, 0, 90}, {"b", 0.75, 90, 360}}));
    EXPECT_EQ(geometry.slices[1].middleDegrees(), 225);
}

TEST(DonutGeometry, RingsWithoutAPositiveTotalHaveEmptySlices) {
    const std::vector<std::vector<double>> cases{{}, {0, 0}, {2, -2}, {-1, -3}, {nan, 1}, {inf, -inf}, {-inf, 5}};
    for (const std::vector<double>& amounts : cases) {
        SCOPED_TRACE(::testing::PrintToString(amounts));
        const DonutGeometry geometry = ring(amounts);
        ASSERT_EQ(geometry.slices.size(), amounts.size());
        for (const Slice& slice : geometry.slices) {
            EXPECT_EQ(slice.fraction, 0);
            EXPECT_EQ(slice.startDegrees, 0);
            EXPECT_EQ(slice.endDegrees, 0);
        }
        for (const double degrees : {0.0, 90.0, 200.0}) {
            const auto [x, y] = pointAt(degrees, 40);
            EXPECT_EQ(geometry.sliceID(x, y, 50), std::nullopt);
        }
    }
}

// A negative amount counts against the total and runs its slice backwards.
TEST(DonutGeometry, NegativeAmountsCountAgainstTheTotal) {
    EXPECT_EQ(ring({3, -1}).slices, (std::vector<Slice>{{"a", 1.5, 0, 540}, {"b", -0.5, 540, 360}}));
}

// Infinite and overflowing amounts: a plain amount ÷ total would give NaN angles (∞ ÷ ∞) or an empty
// ring (a finite amount ÷ an overflowed total).
TEST(DonutGeometry, InfiniteAndHugeAmountsKeepTheRingWhole) {
    struct Case {
        const char* name;
        std::vector<double> amounts;
        std::vector<double> fractions;
    };
    const Case cases[] = {
        {"infinite amounts share the ring", {inf, 1, inf}, {0.5, 0, 0.5}},
        {"a sum that overflows keeps its proportions", {huge, huge / 2, huge / 2}, {0.5, 0.25, 0.25}},
        {"and with negative amounts", {huge, huge, -huge}, {1, 1, -1}},
        {"tiny amounts", {4.9e-324, 4.9e-324}, {0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DonutGeometry geometry = ring(c.amounts);
        ASSERT_EQ(geometry.slices.size(), c.fractions.size());
        double start = 0;
        for (std::size_t i = 0; i < c.fractions.size(); ++i) {
            EXPECT_EQ(geometry.slices[i].fraction, c.fractions[i]);
            EXPECT_EQ(geometry.slices[i].startDegrees, start);
            start += c.fractions[i] * 360;
            EXPECT_EQ(geometry.slices[i].endDegrees, start);
        }
    }
}

TEST(DonutGeometry, SliceUnderAPoint) {
    const DonutGeometry geometry = ring({1, 3});  // a: [0, 90), b: [90, 360)
    const double edge = 50 * 0.62;
    struct Case {
        const char* name;
        double x;
        double y;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"top", 0, -40, "a"},
        {"just left of the top", -0.001, -40, "b"},
        {"right of the centre: 90 starts the second slice", 40, 0, "b"},
        {"just above the right", 40, -0.001, "a"},
        {"bottom", 0, 40, "b"},
        {"left", -40, 0, "b"},
        {"on the outer edge", 50, 0, "b"},
        {"on the inner edge", 0, -edge, "a"},
        {"outside the ring", 0, -50.001, std::nullopt},
        {"in the hole", 0, -30.9, std::nullopt},
        {"the centre", 0, 0, std::nullopt},
        {"NaN", nan, 10, std::nullopt},
        {"NaN and ∞", inf, nan, std::nullopt},
        {"far away", inf, 0, std::nullopt},
        {"far away, beyond where squares overflow", 1e200, 1e200, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(geometry.sliceID(c.x, c.y, 50), c.expected);
    }
    EXPECT_EQ(geometry.sliceID(0, 0, 50), std::nullopt);
    EXPECT_EQ(ring({1, 3}, 0).sliceID(0, 0, 50), "b") << "without a hole the centre is on the ring, at 90";
    EXPECT_EQ(geometry.sliceID(1e200, 1e200, 2e200), "b") << "a huge ring still holds a far point";
    EXPECT_EQ(geometry.sliceID(0, -40, nan), std::nullopt);
}

// An angle that rounds up to a full turn, or a last slice that ends short of 360 through rounding,
// belongs to the last slice that has a share, not to nothing.
TEST(DonutGeometry, AnglesNoSliceCoversGoToTheLastSliceWithAShare) {
    // atan2 gives just below −90°; moved to the top that is just below 0, and a full turn later 360.
    const DonutGeometry sixths = ring({1, 1, 1, 1, 1, 1, 0, 0});
    ASSERT_LT(sixths.slices[5].endDegrees, 360) << "six sixths add up to just short of a full turn";
    EXPECT_EQ(sixths.sliceID(-1e-14, -50, 50), "f");
    EXPECT_EQ(sixths.sliceID(-1e-13, -50, 50), "f");
    EXPECT_EQ(sixths.sliceID(0, -50, 50), "a");
}

TEST(DonutGeometry, SeamInsetIsBoundedBySmallSlices) {
    struct Case {
        double fraction;
        double radius;
        double innerRatio;
        double largest;
        double expected;
    };
    const Case cases[] = {
        {0.001, 100, 0.62, 1.5, 0.09},               // a quarter of the slice's angle
        {0.001, 10, 0.62, 1.5, 0.0097389372261283},  // a quarter of its inner arc
        {0.1, 100, 0.62, 1.5, 1.5},                  // the largest inset
        {0.1, 100, 0, 1.5, 0},                       // no hole: no inner arc
        {0, 100, 0.62, 1.5, 1.5},                    // empty slice
        {-0.1, 100, 0.62, 1.5, 1.5},
        {nan, 100, 0.62, 1.5, 1.5},
        {0.1, 0, 0.62, 1.5, 1.5},  // no ring
        {0.1, nan, 0.62, 1.5, 1.5},
        {0.5, inf, 0.62, 1.5, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fraction << " of a ring of " << c.radius << ", ratio " << c.innerRatio);
        EXPECT_NEAR(DonutGeometry::seamInset(c.fraction, c.radius, c.innerRatio, c.largest), c.expected, 1e-12);
    }
    EXPECT_EQ(DonutGeometry::defaultSeamInset, 1.5);
}

// Random rings: slices lie end to end from 0 to a full turn, and a point in a slice finds it.
TEST(DonutGeometry, SlicesCoverTheRingAndPointsFindThem) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> count(1, 30);
    std::discrete_distribution<int> shape({8, 1, 1});
    std::uniform_real_distribution<double> amount(0, 500);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 2000; ++round) {
        std::vector<double> amounts(static_cast<std::size_t>(count(random)));
        for (double& value : amounts) {
            const int kind = shape(random);
            // Some huge, so that a few of them overflow the sum.
            value = kind == 0 ? amount(random) : kind == 1 ? 0 : unit(random) * huge;
        }
        amounts[0] += 1;  // a positive total
        const double innerRatio = unit(random) * 0.9;
        const DonutGeometry geometry = ring(amounts, innerRatio);
        SCOPED_TRACE("round " + std::to_string(round));

        ASSERT_EQ(geometry.slices.size(), amounts.size());
        EXPECT_EQ(geometry.slices.front().startDegrees, 0);
        double fractions = 0;
        for (std::size_t i = 0; i < geometry.slices.size(); ++i) {
            const Slice& slice = geometry.slices[i];
            ASSERT_GE(slice.fraction, 0);
            ASSERT_LE(slice.startDegrees, slice.endDegrees);
            EXPECT_EQ(slice.fraction > 0, amounts[i] > 0);
            if (i > 0) {
                EXPECT_EQ(slice.startDegrees, geometry.slices[i - 1].endDegrees) << "no gap, no overlap";
            }
            fractions += slice.fraction;
        }
        EXPECT_NEAR(fractions, 1, 1e-12);
        EXPECT_NEAR(geometry.slices.back().endDegrees, 360, 1e-9);

        const double radius = 10 + unit(random) * 200;
        for (std::size_t i = 0; i < geometry.slices.size(); ++i) {
            const Slice& slice = geometry.slices[i];
            if (slice.endDegrees - slice.startDegrees < 1e-6) {
                continue;
            }
            const double depth = innerRatio + (1 - innerRatio) * (0.05 + 0.9 * unit(random));
            const auto [x, y] = pointAt(slice.middleDegrees(), radius * depth);
            EXPECT_EQ(geometry.sliceID(x, y, radius), slice.id);
            const auto [outX, outY] = pointAt(slice.middleDegrees(), radius * 1.01);
            EXPECT_EQ(geometry.sliceID(outX, outY, radius), std::nullopt);
        }
        // Every point on the ring hits a slice that has a share.
        for (int probe = 0; probe < 20; ++probe) {
            const double depth = innerRatio + (1 - innerRatio) * (0.05 + 0.9 * unit(random));
            const auto [x, y] = pointAt(unit(random) * 360, radius * depth);
            const std::optional<std::string> id = geometry.sliceID(x, y, radius);
            ASSERT_TRUE(id.has_value());
            const auto hit = std::find_if(geometry.slices.begin(), geometry.slices.end(),
                                          [&](const Slice& s) { return s.id == *id; });
            EXPECT_GT(hit->fraction, 0);
        }
    }
}

}  // namespace
}  // namespace outlayer
