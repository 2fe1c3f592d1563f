#pragma once

#include <QPointF>
#include <QRectF>

namespace outlayer {

// The three ways the drawing code measures an angle, and the one place that converts between them.
//
// - clock degrees: 0 at 12 o'clock, growing clockwise on screen. Slices, spans and limit arcs are
//   given this way by the dashboard math.
// - screen degrees: 0 at 3 o'clock, growing clockwise on screen because y grows downward; what
//   atan2(dy, dx) gives for a pointer offset, and how the label layout measures a slice's middle.
// - Qt degrees: 0 at 3 o'clock, growing counter-clockwise, as QPainterPath::arcTo takes them;
//   QPainter::drawArc and drawPie take the same in sixteenths of a degree.
namespace Angles {

inline constexpr double pi = 3.14159265358979323846;

constexpr double radians(double degrees) noexcept { return degrees * pi / 180.0; }
constexpr double degrees(double radians) noexcept { return radians * 180.0 / pi; }

constexpr double screenFromClock(double clockDegrees) noexcept { return clockDegrees - 90.0; }
constexpr double clockFromScreen(double screenDegrees) noexcept { return screenDegrees + 90.0; }
constexpr double qtFromClock(double clockDegrees) noexcept { return 90.0 - clockDegrees; }
constexpr double clockFromQt(double qtDegrees) noexcept { return 90.0 - qtDegrees; }

// The sweep Qt needs to go clockwise from `startClock` to `endClock` (negative: clockwise).
constexpr double qtSweep(double startClock, double endClock) noexcept { return startClock - endClock; }

// Qt degrees in sixteenths, rounded to the nearest; a NaN gives 0 and the result is held inside int,
// since converting either to int would be undefined.
int qtSixteenths(double qtDegrees) noexcept;

// The point at `clockDegrees` on the circle of `radius` around `center`.
QPointF pointOnCircle(QPointF center, double radius, double clockDegrees) noexcept;

// The square around the circle of `radius` around `center`, as QPainter's arcs want it.
QRectF circleBounds(QPointF center, double radius) noexcept;

}  // namespace Angles
}  // namespace outlayer
