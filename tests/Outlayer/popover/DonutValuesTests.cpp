/*
 * Tests the value types behind the popover's donut. They check currency-ring equality over
 * optional figures and NaN, and the preference keys' reduce functions, which fold many reports
 * into one value. They also check that a segment's middle angle points the same way as the drawing
 * code's point on the circle, and that Segment::make takes its id and group from the fold group
 * but its fraction and angles from the geometry's slice.
 */
#include "Outlayer/popover/CurrencyRing.h"
#include "Outlayer/popover/LabelSizeKey.h"
#include "Outlayer/popover/Segment.h"
#include "Outlayer/popover/StripHeightKey.h"
#include "Outlayer/widgets/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace outlayer {
namespace {

TEST(CurrencyRing, EqualityIsMemberWiseWithOptionalFiguresAndNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Going by the case names, the fields are currency, total, forecast and balance; the forecast
    // is set and the balance is absent.
    const CurrencyRing base{"USD", 12.5, 40.0, std::nullopt};
    struct Case {
        const char* what;
        CurrencyRing other;
        bool equal;
    };
    const std::vector<Case> cases{
        {"same", {"USD", 12.5, 40.0, std::nullopt}, true},
        {"no forecast", {"USD", 12.5, std::nullopt, std::nullopt}, false},
        {"another forecast", {"USD", 12.5, 41.0, std::nullopt}, false},
        {"a balance", {"USD", 12.5, 40.0, 0.0}, false},
        {"another currency", {"EUR", 12.5, 40.0, std::nullopt}, false},
        {"another total", {"USD", 12.25, 40.0, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base == c.other, c.equal);
        // Both operand orders are checked, so the comparison must be symmetric in every case.
        EXPECT_EQ(c.other == base, c.equal);
    }
    const CurrencyRing notANumber{"USD", nan, std::nullopt, std::nullopt};
    // A NaN total makes a ring unequal to itself, and so does a NaN held inside the optional
    // forecast, so figures are compared with ordinary floating-point equality.
    EXPECT_FALSE(notANumber == notANumber);
    const CurrencyRing nanForecast{"USD", 1, nan, std::nullopt};
    EXPECT_FALSE(nanForecast == nanForecast);
    EXPECT_EQ(base.id(), "USD");
}

TEST(DonutPreferenceValues, LabelSizesMergeWithTheLaterWinning) {
    LabelSizeKey::Value value = LabelSizeKey::defaultValue();
    EXPECT_TRUE(value.empty());
    // The second report replaces "a" from 10×20 to 12×20 and adds "b", so on a shared key the
    // later size wins.
    LabelSizeKey::reduce(value, {{"a", QSizeF(10, 20)}});
    LabelSizeKey::reduce(value, {{"a", QSizeF(12, 20)}, {"b", QSizeF(5, 5)}});
    EXPECT_EQ(value, (LabelSizeKey::Value{{"a", QSizeF(12, 20)}, {"b", QSizeF(5, 5)}}));
    // An empty report removes nothing.
    LabelSizeKey::reduce(value, {});
    EXPECT_EQ(value.size(), 2u);
}

TEST(DonutPreferenceValues, StripHeightKeepsTheLargestReport) {
    StripHeightKey::Value value = StripHeightKey::defaultValue;
    EXPECT_EQ(value, 0);
    for (const double report : {22.0, 64.0, 30.0}) {
        // The value goes 0, 22, 64, and then stays at 64 when 30 arrives, so a smaller later
        // report never lowers it.
        StripHeightKey::reduce(value, report);
    }
    EXPECT_EQ(value, 64);
}

TEST(Segment, MidPointsAtTheMiddleOfTheSliceOnScreen) {
    constexpr double pi = std::numbers::pi;
    struct Case {
        double start;
        double end;
        double mid;
    };
    // The whole ring's middle is straight down; a half from the top, straight right.
    const std::vector<Case> cases{{0, 360, pi / 2}, {0, 180, 0}, {180, 360, pi}, {0, 0, -pi / 2}, {324, 360, 1.4 * pi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
        const double mid = Segment::midOf(c.start, c.end);
        EXPECT_NEAR(mid, c.mid, 1e-12);
        // The same direction the drawing code finds for the middle angle.
        const QPointF onRing = Angles::pointOnCircle({0, 0}, 1, (c.start + c.end) / 2);
        EXPECT_NEAR(std::cos(mid), onRing.x(), 1e-12);
        EXPECT_NEAR(std::sin(mid), onRing.y(), 1e-12);
    }
}

TEST(Segment, TakesItsIdFromTheGroupAndItsPlaceFromTheSlice) {
    // Totals of 30 and 10 make 40, so the second slice has the fraction 10/40 = 0.25 and spans
    // 270° to 360°; its middle, 315°, less 90 gives 225°, or 1.25π.
    const DonutGeometry geometry({{"provider:a", 30}, {std::string(DonutFold::otherID), 10}}, 0.62);
    DonutFold::Group other{std::string(DonutFold::otherID), std::string(DonutFold::otherName), 10, {}};
    const Segment segment = Segment::make(other, geometry.slices[1]);
    EXPECT_EQ(segment.id, "__other__");
    EXPECT_TRUE(segment.group.isOther());
    EXPECT_DOUBLE_EQ(segment.fraction, 0.25);
    EXPECT_DOUBLE_EQ(segment.startDegrees, 270);
    EXPECT_DOUBLE_EQ(segment.endDegrees, 360);
    EXPECT_NEAR(segment.mid, 1.25 * std::numbers::pi, 1e-12);
    EXPECT_FALSE(segment.health.has_value());
    EXPECT_FALSE(segment.limit.has_value());
}

}  // namespace
}  // namespace outlayer
