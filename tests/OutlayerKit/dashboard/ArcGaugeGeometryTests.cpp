#include "OutlayerKit/dashboard/ArcGaugeGeometry.h"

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

using Shape = ArcGaugeGeometry::Mark::Shape;

struct ExpectedSpan {
    double start;
    double end;
};

void expectSpans(const ArcGaugeGeometry& geometry, const std::vector<ExpectedSpan>& expected) {
    ASSERT_EQ(geometry.marks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("span " + std::to_string(i));
        EXPECT_NEAR(geometry.marks[i].startDegrees, expected[i].start, 5e-5);
        EXPECT_NEAR(geometry.marks[i].endDegrees, expected[i].end, 5e-5);
        EXPECT_EQ(geometry.marks[i].shape, Shape::arc);
    }
}

TEST(ArcGaugeGeometry, TheThreeHundredByOneFiftyGauge) {
    const ArcGaugeGeometry g = ArcGaugeGeometry::make(300, 150, numberedAmounts({50, 30, 20}), 0.2, 3);
    EXPECT_DOUBLE_EQ(g.radius, 150);
    EXPECT_DOUBLE_EQ(g.band, 30);
    EXPECT_DOUBLE_EQ(g.middleRadius, 135);
    EXPECT_NEAR(g.degreesPerPoint, 0.4244, 5e-5);
    EXPECT_DOUBLE_EQ(g.centerX, 150);
    EXPECT_DOUBLE_EQ(g.centerY, 150);
    EXPECT_NEAR(g.labelMaxWidth, 228.95, 0.005);
    EXPECT_DOUBLE_EQ(g.labelCenterX, 150);
    EXPECT_DOUBLE_EQ(g.labelCenterY, 114);
    expectSpans(g, {{270, 358.7268}, {360, 413.2361}, {414.5093, 450}});
    // The middle of a span lies on the band's middle line.
    const ArcGaugeGeometry::Mark& top = g.marks[1];
    EXPECT_NEAR(std::hypot(top.centerX - g.centerX, top.centerY - g.centerY), 135, 1e-9);
    EXPECT_NEAR(top.middleDegrees, (360 + 413.2361) / 2, 5e-5);

    struct Case {
        const char* what;
        std::vector<double> values;
        std::vector<ExpectedSpan> spans;
    };
    const std::vector<Case> cases{
        {"small shares lifted to the band's thickness", {97, 2, 1}, {{270, 421.9887}, {423.2620, 435.9944}, {437.2676, 450}}},
        {"all zero shares equally", {0, 0, 0}, {{270, 329.1512}, {330.4244, 389.5756}, {390.8488, 450}}},
        {"one span takes the half ring", {5}, {{270, 450}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectSpans(ArcGaugeGeometry::make(300, 150, numberedAmounts(c.values), 0.2, 3), c.spans);
    }
    EXPECT_TRUE(ArcGaugeGeometry::make(300, 150, numberedAmounts({}), 0.2, 3).marks.empty());
}

TEST(ArcGaugeGeometry, KeepsTwoToOneInsideTheOfferAndCentresIt) {
    struct Case {
        double width;
        double height;
        double frameX;
        double frameY;
        double radius;
    };
    const std::vector<Case> cases{
        {200, 200, 0, 50, 100},
        {300, 150, 0, 0, 150},
        {500, 150, 100, 0, 150},
        {300, 400, 0, 125, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const ArcGaugeGeometry g = ArcGaugeGeometry::make(c.width, c.height, numberedAmounts({1, 1}), 0.2, 3);
        EXPECT_DOUBLE_EQ(g.frameX, c.frameX);
        EXPECT_DOUBLE_EQ(g.frameY, c.frameY);
        EXPECT_DOUBLE_EQ(g.frameWidth, 2 * g.frameHeight);
        EXPECT_DOUBLE_EQ(g.radius, c.radius);
        EXPECT_DOUBLE_EQ(g.centerX, c.width / 2);
        EXPECT_DOUBLE_EQ(g.centerY, c.frameY + c.radius);
    }
}

TEST(ArcGaugeGeometry, CrowdedSpansBecomeSquaresOnTheMiddleLine) {
    // A hundred equal values: 53.95° left after the gaps, 0.54° each, every one a square.
    const ArcGaugeGeometry g = ArcGaugeGeometry::make(300, 150, numberedAmounts(std::vector<double>(100, 1)), 0.2, 3);
    ASSERT_EQ(g.marks.size(), 100u);
    for (const ArcGaugeGeometry::Mark& mark : g.marks) {
        EXPECT_EQ(mark.shape, Shape::square);
        EXPECT_NEAR(mark.endDegrees - mark.startDegrees, (180 - 99 * 3 * g.degreesPerPoint) / 100, 1e-9);
        EXPECT_NEAR(std::hypot(mark.centerX - 150, mark.centerY - 150), 135, 1e-9);
    }
    EXPECT_NEAR(g.marks.back().endDegrees, 450, 1e-9);

    // Gaps alone beyond the sweep: points one gap apart, running on past 450°.
    const ArcGaugeGeometry crowded = ArcGaugeGeometry::make(300, 150, numberedAmounts(std::vector<double>(143, 1)), 0.2, 3);
    ASSERT_EQ(crowded.marks.size(), 143u);
    EXPECT_EQ(crowded.marks.front().endDegrees, 270);
    EXPECT_NEAR(crowded.marks.back().startDegrees, 270 + 142 * 3 * crowded.degreesPerPoint, 1e-9);
    EXPECT_GT(crowded.marks.back().startDegrees, 450);

    // A zero among positive values keeps the minimum span.
    const ArcGaugeGeometry withZero = ArcGaugeGeometry::make(300, 150, numberedAmounts({10, 0, 10}), 0.2, 3);
    EXPECT_NEAR(withZero.marks[1].endDegrees - withZero.marks[1].startDegrees, 30 * withZero.degreesPerPoint, 1e-9);
}

TEST(ArcGaugeGeometry, NoRoomMeansNoSpansAndNoNaN) {
    struct Case {
        const char* what;
        double width;
        double height;
        double bandRatio;
    };
    const std::vector<Case> cases{
        {"zero size", 0, 0, 0.2},
        {"zero width", 0, 150, 0.2},
        {"zero height", 300, 0, 0.2},
        {"negative size", -10, -10, 0.2},
        {"NaN size", nan, nan, 0.2},
        {"band wider than the ring", 300, 150, 2.5},
        {"NaN band", 300, 150, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ArcGaugeGeometry g = ArcGaugeGeometry::make(c.width, c.height, numberedAmounts({1, 2, 3}), c.bandRatio, 3);
        EXPECT_TRUE(g.marks.empty());
        for (const double number : {g.frameX, g.frameY, g.frameWidth, g.frameHeight, g.centerX, g.centerY, g.radius,
                                    g.degreesPerPoint, g.labelCenterX, g.labelMaxWidth}) {
            EXPECT_FALSE(std::isnan(number));
        }
        EXPECT_GE(g.labelMaxWidth, 0);
    }

    // A band of nothing: spans without a minimum, and the label may take the whole chord.
    const ArcGaugeGeometry thin = ArcGaugeGeometry::make(300, 150, numberedAmounts({97, 2, 1}), 0, 3);
    EXPECT_EQ(thin.band, 0);
    ASSERT_EQ(thin.marks.size(), 3u);
    EXPECT_NEAR(thin.labelMaxWidth, 2 * std::sqrt(150.0 * 150 - 36.0 * 36), 1e-9);
}

}  // namespace
}  // namespace outlayer
