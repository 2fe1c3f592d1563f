#include "OutlayerKit/dashboard/DonutLabelFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace outlayer {
namespace {

using DonutLabelFit::LineWidth;

// A line as a monospaced text draws it: `characters` cells of 0.8 of the size each.
LineWidth monospaced(int characters) {
    return [characters](double size) { return characters * 0.8 * size; };
}

TEST(DonutLabelFit, TheMinimumIsAShareOfTheNaturalSizeAboveAReadableFloor) {
    struct Case {
        double natural, minimum;
    };
    const std::vector<Case> cases{
        {9.5, 6.65},  // a 13-point desktop's caption
        {20, 14},
        {8, 6.5},  // the share would be below the floor
        {6.58, 6.5},
        {6, 6},  // already below the floor: it does not step at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.natural);
        EXPECT_DOUBLE_EQ(DonutLabelFit::minimumSize(c.natural), c.minimum);
    }
}

TEST(DonutLabelFit, StepsDownAsLittleAsNeededAndNeverBelowTheMinimum) {
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<LineWidth> lines;
        double width;
        double natural;
        double size;
    };
    const std::vector<Case> cases{
        {"everything fits", {monospaced(10), monospaced(16)}, 130, 9.5, 9.5},
        // 16 cells fit 94 at 7.34 or less: the first step at or below it.
        {"one line steps the font down", {monospaced(8), monospaced(16)}, 94, 9.5, 7.25},
        {"the widest line decides", {monospaced(8), monospaced(12), monospaced(15), monospaced(3)}, 94, 9.5, 7.75},
        // 22 cells would fit only at 5.34.
        {"a line too wide at the minimum", {monospaced(22), monospaced(12)}, 94, 9.5, 6.65},
        {"a small natural size never steps", {monospaced(20)}, 94, 6, 6},
        {"a box of nothing", {monospaced(1)}, 0, 9.5, 6.65},
        {"a NaN box fits nothing", {monospaced(1)}, notANumber, 9.5, 6.65},
        {"a NaN width never fits", {[](double) { return notANumber; }}, 94, 9.5, 6.65},
        {"no lines", {}, 94, 9.5, 9.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(DonutLabelFit::fontSize(c.lines, c.width, c.natural), c.size);
    }
}

TEST(DonutLabelFit, ANaturalSizeThatIsNotAPositiveNumberIsKept) {
    for (const double natural : {0.0, -3.0, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(natural);
        EXPECT_EQ(DonutLabelFit::fontSize({monospaced(200)}, 94, natural), natural);
    }
    EXPECT_TRUE(std::isnan(DonutLabelFit::fontSize({monospaced(200)}, 94, std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace outlayer
