/*
 * Checks the Angles helpers that turn clock degrees into points, into the screen angles that cos
 * and sin take, and into Qt degrees and sixteenths. Clock degrees start at the top and increase
 * clockwise on a y-down screen; Qt degrees run counter-clockwise with y up. The tests also cover
 * how the sixteenths round and clamp.
 */
#include "Outlayer/widgets/Angles.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace outlayer {
namespace {

// Tolerance for pure arithmetic only; the painter checks below use looser, pixel-sized tolerances.
constexpr double tolerance = 1e-9;

TEST(Angles, ClockDegreesPointAroundTheDialWithYDown) {
    struct Case {
        double clock;
        QPointF expected;
    };
    const QPointF center(100, 50);
    // Radius 10 about (100, 50): clock 0 is straight up at y 40 because y grows downward, and 90
    // lies to the right. 360, 450 and -90 land where 0, 90 and 270 do.
    const std::vector<Case> cases{
        {0, {100, 40}}, {90, {110, 50}}, {180, {100, 60}}, {270, {90, 50}}, {360, {100, 40}}, {450, {110, 50}},
        {-90, {90, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        const QPointF point = Angles::pointOnCircle(center, 10, c.clock);
        EXPECT_NEAR(point.x(), c.expected.x(), tolerance);
        EXPECT_NEAR(point.y(), c.expected.y(), tolerance);
    }
}

TEST(Angles, ConversionsRoundTripAndAgreeOnTheDirections) {
    // Includes angles past 360 and below 0, so the round trips are checked outside a single turn.
    for (const double clock : {0.0, 33.3, 90.0, 270.0, 358.7268, 450.0, -12.5}) {
        SCOPED_TRACE(clock);
        EXPECT_NEAR(Angles::clockFromScreen(Angles::screenFromClock(clock)), clock, tolerance);
        EXPECT_NEAR(Angles::clockFromQt(Angles::qtFromClock(clock)), clock, tolerance);
        // Screen degrees are what cos/sin take with y down; Qt degrees are the same direction with y up.
        const QPointF viaClock = Angles::pointOnCircle({0, 0}, 1, clock);
        const double screen = Angles::radians(Angles::screenFromClock(clock));
        const double qt = Angles::radians(Angles::qtFromClock(clock));
        EXPECT_NEAR(viaClock.x(), std::cos(screen), tolerance);
        EXPECT_NEAR(viaClock.y(), std::sin(screen), tolerance);
        EXPECT_NEAR(viaClock.x(), std::cos(qt), tolerance);
        // Qt degrees are measured with y up, so the sine is negated to reach the y-down point; for
        // example, clock 0 is Qt 90°, giving (0, -1).
        EXPECT_NEAR(viaClock.y(), -std::sin(qt), tolerance);
    }
    EXPECT_DOUBLE_EQ(Angles::degrees(Angles::radians(123.0)), 123.0);
}

// Qt's own arcs must land where the clock angles say: an arc from 0° to 90° clockwise passes 45°.
TEST(Angles, QtArcsGoClockwiseFromTheGivenClockAngle) {
    const QPointF center(50, 50);
    QPainterPath path;
    // Moving onto the arc's start first makes pointAtPercent(0) the arc's own start, not the start
    // of a line leading to it.
    path.arcMoveTo(Angles::circleBounds(center, 40), Angles::qtFromClock(0));
    // qtSweep(0, 90) is a clockwise quarter turn, which has to be a negative sweep in Qt's
    // counter-clockwise degrees.
    path.arcTo(Angles::circleBounds(center, 40), Angles::qtFromClock(0), Angles::qtSweep(0, 90));
    const QPointF start = path.pointAtPercent(0);
    const QPointF middle = path.pointAtPercent(0.5);
    const QPointF end = path.pointAtPercent(1);
    const QPointF expectedStart = Angles::pointOnCircle(center, 40, 0);
    const QPointF expectedMiddle = Angles::pointOnCircle(center, 40, 45);
    const QPointF expectedEnd = Angles::pointOnCircle(center, 40, 90);
    EXPECT_NEAR(start.x(), expectedStart.x(), 0.01);
    EXPECT_NEAR(start.y(), expectedStart.y(), 0.01);
    EXPECT_NEAR(middle.x(), expectedMiddle.x(), 0.1);
    EXPECT_NEAR(middle.y(), expectedMiddle.y(), 0.1);
    EXPECT_NEAR(end.x(), expectedEnd.x(), 0.01);
    EXPECT_NEAR(end.y(), expectedEnd.y(), 0.01);

    // The same through drawPie in sixteenths: the quarter from 0° to 90° is filled, the others not.
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPie(Angles::circleBounds(center, 40), Angles::qtSixteenths(Angles::qtFromClock(0)),
                    Angles::qtSixteenths(Angles::qtSweep(0, 90)));
    painter.end();
    // Probes at radius 25, well inside the 40 radius disc, one in the middle of each quadrant;
    // only the 45° probe lies in the filled quarter.
    for (const double clock : {45.0, 135.0, 225.0, 315.0}) {
        SCOPED_TRACE(clock);
        const QPointF probe = Angles::pointOnCircle(center, 25, clock);
        const bool inked = image.pixelColor(probe.toPoint()) == QColor(Qt::black);
        EXPECT_EQ(inked, clock == 45.0);
    }
}

TEST(Angles, SixteenthsRoundAndNeverLeaveTheIntRange) {
    struct Case {
        double degrees;
        int expected;
    };
    const std::vector<Case> cases{
        {90, 1440},
        {90.03, 1440},
        {-270, -4320},
        {0.04, 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), INT_MAX},
        {-std::numeric_limits<double>::infinity(), INT_MIN},
        {1e300, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(Angles::qtSixteenths(c.degrees), c.expected);
    }
}

}  // namespace
}  // namespace outlayer
