#include "OutlayerKit/dashboard/DonutAreaGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using Side = DonutLabelLayout::Side;

TEST(DonutAreaGeometry, RadiusCentreAndLabelWidthFollowTheTighterSide) {
    struct Case {
        const char* what;
        double width, height;
        double radius, labelWidth;
    };
    const std::vector<Case> cases{
        // The popover's donut: the width decides, so every box is the band less the gap.
        {"440 x 250", 440, 250, 102, 106},
        {"width decides", 300, 400, 32, 106},
        {"height decides", 640, 250, 111, 197},
        {"narrower than both bands", 230, 250, 0, 103},
        {"lower than both insets", 440, 20, 0, 208},
        {"only 24 wide", 24, 250, 0, 0},
        {"zero", 0, 0, 0, 0},
        {"negative", -10, -10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DonutAreaGeometry area = DonutAreaGeometry::make(c.width, c.height);
        EXPECT_DOUBLE_EQ(area.outerRadius, c.radius);
        EXPECT_DOUBLE_EQ(area.innerRadius, 0.62 * c.radius);
        EXPECT_DOUBLE_EQ(area.labelBoxWidth(), c.labelWidth);
        EXPECT_DOUBLE_EQ(area.centerX, std::max(c.width, 0.0) / 2);
        EXPECT_DOUBLE_EQ(area.centerY, std::max(c.height, 0.0) / 2);
    }
    const DonutAreaGeometry popover = DonutAreaGeometry::make(440, 250);
    EXPECT_NEAR(popover.innerRadius, 63.24, 1e-9);
    EXPECT_NEAR(popover.centerBlockWidth(), 107.508, 1e-9);
    const DonutAreaGeometry notANumber = DonutAreaGeometry::make(std::numeric_limits<double>::quiet_NaN(), 250);
    EXPECT_EQ(notANumber.outerRadius, 0);
    EXPECT_EQ(notANumber.width, 0);
}

TEST(DonutAreaGeometry, LeaderRunsFromJustOutsideTheRingThroughTheElbowToTheColumn) {
    const DonutAreaGeometry area = DonutAreaGeometry::make(440, 250);
    // A single slice: its middle points straight down, to the bottom of the ring.
    const DonutLabelLayout::Placement bottom{"a", Side::right, 200, 220, 125 + 102};
    const auto leader = area.leader(bottom);
    EXPECT_NEAR(leader[0].x, 220, 1e-9);
    EXPECT_NEAR(leader[0].y, 125 + 104, 1e-9);
    EXPECT_DOUBLE_EQ(leader[1].x, 220 + 102 + 12 - 6);
    EXPECT_DOUBLE_EQ(leader[1].y, 200);
    EXPECT_DOUBLE_EQ(leader[2].x, 220 + 102 + 12);
    EXPECT_DOUBLE_EQ(leader[2].y, 200);
    const DonutAreaGeometry::Box rightBox = area.labelBox(bottom);
    EXPECT_DOUBLE_EQ(rightBox.left, 334);
    EXPECT_DOUBLE_EQ(rightBox.width, 106);
    EXPECT_DOUBLE_EQ(rightBox.centerY, 200);

    // The left column mirrors it: the elbow sits inside the column's edge, the box ends at it.
    const DonutLabelLayout::Placement left{"b", Side::left, 125, 220 - 102, 125};
    const auto leftLeader = area.leader(left);
    EXPECT_NEAR(leftLeader[0].x, 220 - 104, 1e-9);
    EXPECT_NEAR(leftLeader[0].y, 125, 1e-9);
    EXPECT_DOUBLE_EQ(leftLeader[1].x, 220 - 114 + 6);
    EXPECT_DOUBLE_EQ(leftLeader[2].x, 220 - 114);
    const DonutAreaGeometry::Box leftBox = area.labelBox(left);
    EXPECT_DOUBLE_EQ(leftBox.left + leftBox.width, 106);
    EXPECT_DOUBLE_EQ(leftBox.left, 0);

    // Without a ring the leader starts at the centre scaled by 2 units, never dividing by zero.
    const DonutAreaGeometry flat = DonutAreaGeometry::make(200, 250);
    const auto flatLeader = flat.leader({"c", Side::right, 125, 100, 125});
    EXPECT_TRUE(std::isfinite(flatLeader[0].x));
    EXPECT_DOUBLE_EQ(flatLeader[2].x, 100 + 12);
}

TEST(DonutAreaGeometry, LabelsStayBetweenTheEdgeMargins) {
    const DonutAreaGeometry area = DonutAreaGeometry::make(440, 250);
    EXPECT_DOUBLE_EQ(area.labelTop(), 4);
    EXPECT_DOUBLE_EQ(area.labelBottom(), 246);
    EXPECT_DOUBLE_EQ(DonutAreaGeometry::make(440, 5).labelBottom(), 4);
    // Twelve labels pointing right: 242 units hold seven of 26 with gaps of 5 (eight need 243); the
    // smallest go first.
    std::vector<DonutLabelLayout::Request> requests;
    for (int i = 0; i < 12; ++i) {
        requests.push_back({"s" + std::to_string(i), -60.0 + 10 * i, 26, static_cast<double>(100 - i),
                            DonutLabelLayout::Protection::none});
    }
    const DonutLabelLayout layout = area.layoutLabels(requests);
    EXPECT_EQ(layout.placements.size(), 7u);
    EXPECT_EQ(layout.droppedIDs, (std::set<std::string>{"s7", "s8", "s9", "s10", "s11"}));
    for (const auto& placement : layout.placements) {
        EXPECT_GE(placement.y - 13, 4 - 1e-9);
        EXPECT_LE(placement.y + 13, 246 + 1e-9);
    }
}

}  // namespace
}  // namespace outlayer
