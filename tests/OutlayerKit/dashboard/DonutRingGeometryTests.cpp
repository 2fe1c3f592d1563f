/*
 * Checks DonutRingGeometry::make, which fits a ring into a width and height and cuts it into one
 * sector per numbered amount, clockwise from the top. Each sector has its slice angles and also
 * edge angles on the outer and inner circles. Those edges are moved in by a seam inset, so
 * neighbouring sectors leave a gap of even width. The tests cover proportions and seam widths,
 * insets that shrink for slivers, spaces with no room or no share, and a ring without a hole.
 */
#include "OutlayerKit/dashboard/DonutRingGeometry.h"

#include "support/DonutAmounts.h"
#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using testing::nan;
using testing::numberedAmounts;

constexpr double pi = 3.141592653589793;

// Distance of the point at `clock` degrees on the circle of `radius` from the radius line at `edge`.
double distanceFromEdge(double radius, double clock, double edge) {
    // The distance from the point at angle clock on the circle to the radius line at angle edge is
    // r·|sin(clock − edge)|. An outer edge moved by asin(1.5 ÷ 102) therefore lies 1.5 from its
    // line.
    return std::abs(radius * std::sin((clock - edge) * pi / 180));
}

TEST(DonutRingGeometry, SectorsFollowTheSlicesClockwiseFromTheTop) {
    const DonutRingGeometry g = DonutRingGeometry::make(204, 222, numberedAmounts({30, 60, 10}), 0.62, 1.5);
    // The outer radius is half the smaller side (204 ÷ 2) and the inner one is 102 · 0.62 = 63.24.
    // The ring is centred in the 204 × 222 space at (102, 111).
    EXPECT_DOUBLE_EQ(g.outerRadius, 102);
    EXPECT_DOUBLE_EQ(g.innerRadius, 63.24);
    EXPECT_DOUBLE_EQ(g.centerX, 102);
    EXPECT_DOUBLE_EQ(g.centerY, 111);
    struct Expected {
        double fraction;
        double start;
        double end;
    };
    // The amounts 30, 60 and 10 out of 100 span 108°, 216° and 36° end to end.
    const std::vector<Expected> expected{{0.3, 0, 108}, {0.6, 108, 324}, {0.1, 324, 360}};
    ASSERT_EQ(g.sectors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const DonutRingGeometry::Sector& s = g.sectors[i];
        EXPECT_NEAR(s.fraction, expected[i].fraction, 1e-12);
        EXPECT_NEAR(s.startDegrees, expected[i].start, 1e-9);
        EXPECT_NEAR(s.endDegrees, expected[i].end, 1e-9);
        EXPECT_DOUBLE_EQ(s.inset, 1.5);
        EXPECT_TRUE(s.visible);
        // Each edge moves in by the inset, parallel, on both circles: the seam is 3 wide throughout.
        EXPECT_NEAR(distanceFromEdge(102, s.outerStartDegrees, s.startDegrees), 1.5, 1e-9);
        EXPECT_NEAR(distanceFromEdge(102, s.outerEndDegrees, s.endDegrees), 1.5, 1e-9);
        EXPECT_NEAR(distanceFromEdge(63.24, s.innerStartDegrees, s.startDegrees), 1.5, 1e-9);
        EXPECT_NEAR(distanceFromEdge(63.24, s.innerEndDegrees, s.endDegrees), 1.5, 1e-9);
        EXPECT_GT(s.outerStartDegrees, s.startDegrees);
        EXPECT_LT(s.outerEndDegrees, s.endDegrees);
        // The same 1.5 of distance on the smaller inner circle needs a larger angle, asin(1.5 ÷
        // 63.24) rather than asin(1.5 ÷ 102).
        EXPECT_GT(s.innerStartDegrees - s.startDegrees, s.outerStartDegrees - s.startDegrees);
    }
}

TEST(DonutRingGeometry, SeamInsetsShrinkForSliversAndStayWholeForOneSlice) {
    // A slice of 0.002: min(0.18, 0.199, 1.5).
    const DonutRingGeometry sliver = DonutRingGeometry::make(204, 222, numberedAmounts({499, 1}), 0.62, 1.5);
    // 1 ÷ 500 of the ring spans 0.72°, and a quarter of that is 0.18. Its inner arc is 63.24 ·
    // 0.01257 ≈ 0.795, and a quarter of that is about 0.199. The smallest of the three bounds
    // applies.
    EXPECT_NEAR(sliver.sectors[1].inset, 0.18, 1e-12);
    EXPECT_TRUE(sliver.sectors[1].visible);
    EXPECT_LT(sliver.sectors[1].outerStartDegrees, sliver.sectors[1].outerEndDegrees);

    // One slice still shows its seam at the top.
    const DonutRingGeometry whole = DonutRingGeometry::make(204, 222, numberedAmounts({42}), 0.62, 1.5);
    ASSERT_EQ(whole.sectors.size(), 1u);
    EXPECT_DOUBLE_EQ(whole.sectors[0].inset, 1.5);
    EXPECT_NEAR(whole.sectors[0].outerStartDegrees, std::asin(1.5 / 102) * 180 / pi, 1e-9);
    // A single sector keeps the full inset at both ends of its one seam, about 0.843° from the top
    // on each side.
    EXPECT_NEAR(whole.sectors[0].outerEndDegrees, 360 - std::asin(1.5 / 102) * 180 / pi, 1e-9);

    // A wide, flat space: the ring is as tall as the space, centred across it.
    const DonutRingGeometry flat = DonutRingGeometry::make(440, 100, numberedAmounts({1, 1}), 0.62, 1.5);
    // A 440 × 100 space limits the radius to half the height, 50, with the centre at (220, 50).
    EXPECT_DOUBLE_EQ(flat.outerRadius, 50);
    EXPECT_DOUBLE_EQ(flat.centerX, 220);
    EXPECT_DOUBLE_EQ(flat.centerY, 50);
}

TEST(DonutRingGeometry, NothingShowsWithoutRoomOrShareAndNoAngleIsNaN) {
    struct Case {
        const char* what;
        double width;
        double height;
        std::vector<double> values;
    };
    const std::vector<Case> cases{
        {"zero size", 0, 0, {30, 60, 10}},
        {"zero width", 0, 200, {30, 60, 10}},
        {"negative size", -4, -4, {30, 60, 10}},
        {"NaN size", nan, nan, {30, 60, 10}},
        {"all values zero", 204, 222, {0, 0, 0}},
        {"no values", 204, 222, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DonutRingGeometry g = DonutRingGeometry::make(c.width, c.height, numberedAmounts(c.values), 0.62, 1.5);
        // Even without room or a positive total, there is one sector per value, none of them
        // visible. The inset falls back to 1.5, and every radius, centre and angle is a number,
        // never NaN.
        EXPECT_EQ(g.sectors.size(), c.values.size());
        for (const double number : {g.centerX, g.centerY, g.outerRadius, g.innerRadius}) {
            EXPECT_FALSE(std::isnan(number));
        }
        for (const DonutRingGeometry::Sector& s : g.sectors) {
            EXPECT_FALSE(s.visible);
            EXPECT_DOUBLE_EQ(s.inset, 1.5);
            for (const double angle : {s.startDegrees, s.endDegrees, s.outerStartDegrees, s.outerEndDegrees,
                                       s.innerStartDegrees, s.innerEndDegrees}) {
                EXPECT_FALSE(std::isnan(angle));
            }
        }
    }
}

TEST(DonutRingGeometry, EdgesThatMeetBeforeTheInnerCircleCloseTheSectorAtItsMiddle) {
    // Without a hole the inner circle is the centre, which no moved edge reaches.
    const DonutRingGeometry g = DonutRingGeometry::make(200, 200, numberedAmounts({3, 7}), 0, 1.5);
    EXPECT_DOUBLE_EQ(g.innerRadius, 0);
    // The 3 ÷ 10 slice spans 0°…108°, so both inner edges close at its middle, 54°.
    EXPECT_DOUBLE_EQ(g.sectors[0].innerStartDegrees, 54);
    EXPECT_DOUBLE_EQ(g.sectors[0].innerEndDegrees, 54);
    EXPECT_TRUE(g.sectors[0].visible);
}

}  // namespace
}  // namespace outlayer
