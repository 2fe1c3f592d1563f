/*
 * Checks how DonutLabelLayout turns one request per slice (id, middle angle, height, priority,
 * protection) into a left and a right column of labels. Each label's centre sits as near its
 * anchor on the ring's outer edge as the column's gap and the top and bottom of the range allow.
 * When a column cannot hold every label, the lowest-ranked ones are dropped by id. The helpers fix
 * a ring centred at (150, 125) with radius 120 and a gap of 5, and build requests either from an
 * angle or from the height of the wanted anchor. The last test draws random inputs, non-finite
 * values included, and checks every rule at once.
 */
#include "OutlayerKit/dashboard/DonutLabelLayout.h"

#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace outlayer {
namespace {

using Layout = DonutLabelLayout;
using Request = Layout::Request;
using Side = Layout::Side;
using Protection = Layout::Protection;
using Ids = std::vector<std::string>;

using testing::inf;
using testing::nan;

// A ring centred at (150, 125) with an outer radius of 120, in a view whose labels may use 4 to 246.
constexpr double centerX = 150;
constexpr double centerY = 125;
constexpr double ringRadius = 120;
// Default height of every request: with the gap of 5, n labels take 26n + 5(n − 1) points of a
// column.
constexpr double labelHeight = 26;

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

// The arguments put priority and protection before height, while the Request aggregate stores id,
// middle angle, height, priority, protection in that order.
Request request(std::string id, double midDegrees, double priority = 0, Protection protection = Protection::none,
                double height = labelHeight) {
    return Request{std::move(id), midDegrees, height, priority, protection};
}

// A label on the right whose slice's middle lies at height `anchorY` on the ring.
Request rightAt(std::string id, double anchorY, double height = labelHeight, double priority = 0) {
    // The anchor's y is centerY + ringRadius·sin(angle), so asin inverts it: anchorY 245 gives
    // (245 − 125) ÷ 120 = 1, which is 90°. The result lies in [−90°, 90°], where the cosine is
    // never negative, so the label goes right. Outside 5…245 the ratio leaves [−1, 1] and asin
    // yields NaN.
    return request(std::move(id), degrees(std::asin((anchorY - centerY) / ringRadius)), priority, Protection::none,
                   height);
}

Layout layout(const std::vector<Request>& requests, double top = 4, double bottom = 246) {
    // The gap is 5, and the default range 4…246 leaves 242 points per column.
    return Layout::layout(requests, centerX, centerY, ringRadius, 5, top, bottom);
}

Ids placedIDs(const Layout& result) {
    Ids ids;
    for (const Layout::Placement& placement : result.placements) {
        ids.push_back(placement.id);
    }
    return ids;
}

std::vector<double> centres(const Layout& result) {
    std::vector<double> ys;
    for (const Layout::Placement& placement : result.placements) {
        ys.push_back(placement.y);
    }
    return ys;
}

TEST(DonutLabelLayout, NoRequestsPlaceNothing) {
    // An empty request list is expected to equal a default Layout, with no placements and no
    // dropped ids.
    EXPECT_EQ(layout({}), Layout{});
}

TEST(DonutLabelLayout, SideFollowsTheCosineOfTheMiddleAngle) {
    struct Case {
        double midDegrees;
        Side side;
    };
    // A label goes right when the cosine of its middle angle is ≥ 0. ±90° are expected on the
    // right, so the boundary belongs to the right column. NaN and ±∞ have no real cosine, fail the
    // test and are expected on the left.
    const Case cases[] = {
        {0, Side::right},   {-90, Side::right}, {90, Side::right},  {89.9, Side::right}, {-89.9, Side::right},
        {90.1, Side::left}, {180, Side::left},  {-180, Side::left}, {270, Side::left},   {nan, Side::left},
        {inf, Side::left},  {-inf, Side::left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.midDegrees);
        const Layout result = layout({request("a", c.midDegrees)});
        ASSERT_EQ(result.placements.size(), 1u);
        EXPECT_EQ(result.placements[0].side, c.side);
        EXPECT_TRUE(result.droppedIDs.empty());
    }
}

TEST(DonutLabelLayout, PlacementsListTheLeftColumnThenTheRightTopToBottom) {
    const Layout result = layout({request("right low", 45), request("left high", 200), request("right high", -45),
                                  request("left low", 160), request("right middle", 0)});
    // Angles count downward from the right, so 200° lies above the centre (negative sine) and 160°
    // below it. That is why "left high" comes before "left low".
    EXPECT_EQ(placedIDs(result), (Ids{"left high", "left low", "right high", "right middle", "right low"}));
    for (const Layout::Placement& placement : result.placements) {
        EXPECT_EQ(placement.side, placement.id.starts_with("left") ? Side::left : Side::right) << placement.id;
    }
    // The anchor is the point of the ring's outer edge at the slice's middle.
    const Layout::Placement& middle = result.placements[3];
    // At 0° the anchor is the rightmost point of the ring, (270, 125). An unobstructed label
    // centres level with it.
    EXPECT_DOUBLE_EQ(middle.arcX, centerX + ringRadius);
    EXPECT_DOUBLE_EQ(middle.arcY, centerY);
    EXPECT_DOUBLE_EQ(middle.y, centerY);
    const Layout::Placement& leftLow = result.placements[1];
    // 160° mirrors 20° across the vertical axis, which gives x = centerX − r·cos 20° and y =
    // centerY + r·sin 20°.
    EXPECT_NEAR(leftLow.arcX, centerX - ringRadius * std::cos(20 * std::numbers::pi / 180), 1e-9);
    EXPECT_NEAR(leftLow.arcY, centerY + ringRadius * std::sin(20 * std::numbers::pi / 180), 1e-9);
}

TEST(DonutLabelLayout, LabelsStackAsNearTheirAnchorsAsTheyCan) {
    struct Case {
        const char* name;
        std::vector<Request> requests;
        double top;
        double bottom;
        std::vector<double> expected;
    };
    // Worked cases: b under a at 100 must be 13 + 5 + 13 = 31 lower, at 131. Against a bottom of
    // 246 the lowest centre is 233, then 202 and 171 above it. A top of 50 holds a centre no
    // higher than 63, and a bottom of 200 none lower than 187. A 40-high label at 100 pushes a
    // 10-high one to 100 + 20 + 5 + 5 = 130. A range of 57 = 26 + 5 + 26 gives centres 113 and
    // 144.
    const Case cases[] = {
        {"labels apart stay level with their anchors", {rightAt("a", 50), rightAt("b", 120), rightAt("c", 200)}, 4, 246,
         {50, 120, 200}},
        {"a label pushed down by the one above", {rightAt("a", 100), rightAt("b", 110)}, 4, 246, {100, 131}},
        {"pushed down past the bottom, then pulled up", {rightAt("a", 240), rightAt("b", 242), rightAt("c", 244)}, 4,
         246, {171, 202, 233}},
        {"anchors out of order are stacked top first", {rightAt("c", 244), rightAt("a", 240), rightAt("b", 242)}, 4,
         246, {171, 202, 233}},
        {"an anchor above the range", {rightAt("a", 10)}, 50, 246, {63}},
        {"an anchor below the range", {rightAt("a", 240)}, 4, 200, {187}},
        {"heights differ", {rightAt("a", 100, 40), rightAt("b", 105, 10)}, 4, 246, {100, 130}},
        {"a column that fills the range exactly", {rightAt("a", 100), rightAt("b", 100)}, 100, 157, {113, 144}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout result = layout(c.requests, c.top, c.bottom);
        EXPECT_TRUE(result.droppedIDs.empty());
        const std::vector<double> ys = centres(result);
        ASSERT_EQ(ys.size(), c.expected.size());
        for (std::size_t i = 0; i < ys.size(); ++i) {
            EXPECT_NEAR(ys[i], c.expected[i], 1e-9) << i;
        }
    }
}

TEST(DonutLabelLayout, AColumnKeepsWhatFitsAndLeavesOutTheLeastImportant) {
    const auto column = [](int count) {
        std::vector<Request> requests;
        for (int i = 0; i < count; ++i) {
            // Anchors sit at 10, 40, 70, … and the priority 100 − |i − 3| peaks at s3. With eight
            // labels, s7 (96) ranks below s0 (97), so s7 is dropped.
            requests.push_back(rightAt("s" + std::to_string(i), 10 + 30 * i, labelHeight, 100 - std::abs(i - 3)));
        }
        return requests;
    };
    // 7 × 26 + 6 × 5 = 212 points fit in 242; eight labels need 243.
    EXPECT_TRUE(layout(column(7)).droppedIDs.empty());
    const Layout eight = layout(column(8));
    EXPECT_EQ(eight.droppedIDs, (std::set<std::string>{"s7"}));
    EXPECT_EQ(eight.placements.size(), 7u);

    struct Case {
        const char* name;
        std::vector<Request> requests;
        double bottom;
        std::set<std::string> dropped;
    };
    const std::vector<Request> protectedOne = {request("attention", 0, 1, Protection::attention),
                                               request("none 50", 10, 50), request("none 20", 20, 20)};
    // The ranges hold 88 = 3·26 + 2·5, 57 = 2·26 + 5, 26 and 25 points, that is room for three,
    // two, one and no labels. Drop order is protection first, then priority, then the earlier
    // request; a NaN priority ranks below −∞. All three protectedOne angles lie on the right side.
    const Case cases[] = {
        {"room for all three", protectedOne, 4 + 88, {}},
        {"room for two: the lowest priority goes", protectedOne, 4 + 57, {"none 20"}},
        {"room for one: protection outlasts priority", protectedOne, 4 + 26, {"none 20", "none 50"}},
        {"room for none", protectedOne, 4 + 25, {"none 20", "none 50", "attention"}},
        {"limit outlasts none", {request("limit", 0, -inf, Protection::limit), request("none", 10, inf)}, 4 + 26,
         {"none"}},
        {"equal rank: the earlier request goes first", {request("first", 0, 7), request("second", 10, 7)}, 4 + 26,
         {"first"}},
        {"a NaN priority goes before any number", {request("lowest", 0, -inf), request("unknown", 10, nan)}, 4 + 26,
         {"unknown"}},
        {"a label taller than the range", {request("tall", 0, 1, Protection::attention)}, 4 + 20, {"tall"}},
        {"each column fits on its own",
         {request("r1", 0, 1), request("r2", 10, 2), request("l1", 180, 1), request("l2", 170, 2)}, 4 + 26,
         {"r1", "l1"}},
        {"dropping an id drops every label that carries it",
         {request("twin", 0, 1), request("other", 10, 5), request("twin", 20, 9)}, 4 + 57, {"twin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout result = layout(c.requests, 4, c.bottom);
        EXPECT_EQ(result.droppedIDs, c.dropped);
        for (const Layout::Placement& placement : result.placements) {
            EXPECT_FALSE(c.dropped.contains(placement.id)) << placement.id;
        }
        // The twin id appears in two requests but only once in the dropped set, so the count is
        // one short.
        EXPECT_EQ(result.placements.size() + c.dropped.size(),
                  c.requests.size() - (c.dropped.contains("twin") ? 1 : 0));
    }
}

// Labels of equal rank leave in the order they came, and labels with the same anchor keep that order
// in the column, however many there are.
TEST(DonutLabelLayout, EqualLabelsKeepTheirOrder) {
    std::vector<Request> requests;
    std::set<std::string> firstTen;
    Ids lastThirty;
    for (int i = 0; i < 40; ++i) {
        const std::string id = "l" + std::to_string(i);
        requests.push_back(request(id, 20, 5, Protection::limit, 1));
        if (i < 10) {
            firstTen.insert(id);
        } else {
            lastThirty.push_back(id);
        }
    }
    // 40 labels of 1 point without gaps in a range of 30.
    const Layout result = Layout::layout(requests, centerX, centerY, ringRadius, 0, 0, 30);
    EXPECT_EQ(result.droppedIDs, firstTen);
    EXPECT_EQ(placedIDs(result), lastThirty);
}

// A slice with a NaN share has a NaN middle angle: its label goes left and, its anchor unknown, to the
// bottom of the column, still inside the range and clear of its neighbours.
TEST(DonutLabelLayout, NonFiniteInputsStillGiveLabelsInRange) {
    const std::vector<Request> requests = {request("unknown", nan, nan), request("left", 180, 3),
                                           request("infinite", inf, inf), request("right", 30, -inf)};
    const Layout result = layout(requests);
    EXPECT_TRUE(result.droppedIDs.empty());
    // The NaN and ∞ angles have no real cosine and join the left column. Their anchors are
    // unknown, so they stack below the 180° label, whose anchor is level with the centre.
    ASSERT_EQ(placedIDs(result), (Ids{"left", "unknown", "infinite", "right"}));
    const std::vector<double> ys = centres(result);
    EXPECT_DOUBLE_EQ(ys[0], centerY);
    EXPECT_DOUBLE_EQ(ys[1], centerY + labelHeight + 5);
    EXPECT_DOUBLE_EQ(ys[2], centerY + 2 * (labelHeight + 5));
    // The anchor of a NaN angle stays NaN rather than being made up.
    EXPECT_TRUE(std::isnan(result.placements[1].arcY));

    // A column of unknown anchors starts at the top.
    const Layout unknown = layout({request("first", nan), request("second", nan)});
    // The first centre is 4 + 13 = 17 and the next is 31 lower, at 48.
    EXPECT_EQ(centres(unknown), (std::vector<double>{4 + labelHeight / 2, 4 + labelHeight * 1.5 + 5}));

    // A single label has no gap to keep, even an infinite one: it is dropped only when it is too tall.
    EXPECT_TRUE(Layout::layout({request("a", 0)}, centerX, centerY, ringRadius, inf, 4, 246).droppedIDs.empty());
    // A 24-point range is 2 points short of the 26-point label.
    EXPECT_EQ(Layout::layout({request("a", 0)}, centerX, centerY, ringRadius, inf, 4, 24).droppedIDs,
              (std::set<std::string>{"a"}));

    // A ring too large for the view puts every anchor out of range; the labels still fit.
    const Layout hugeRing = Layout::layout(requests, 1e308, -1e308, 1e308, 5, 4, 246);
    // Every centre stays within 17…233, half a label inside the range.
    for (const Layout::Placement& placement : hugeRing.placements) {
        EXPECT_GE(placement.y, 4 + labelHeight / 2) << placement.id;
        EXPECT_LE(placement.y, 246 - labelHeight / 2) << placement.id;
    }
}

TEST(DonutLabelLayout, ProtectionRawValues) {
    EXPECT_EQ(Layout::protection(0), Protection::none);
    EXPECT_EQ(Layout::protection(1), Protection::limit);
    EXPECT_EQ(Layout::protection(2), Protection::attention);
    EXPECT_EQ(Layout::protection(-1), std::nullopt);
    EXPECT_EQ(Layout::protection(3), std::nullopt);
    // Protection compares by this order, which is what lets attention outlast limit and limit
    // outlast none when labels are dropped.
    EXPECT_LT(Protection::none, Protection::limit);
    EXPECT_LT(Protection::limit, Protection::attention);
    EXPECT_EQ(Layout::rawValue(Protection::attention), 2);
}

// Random columns: every label is placed or dropped; placed labels sit on the side their angle says,
// in range, never overlapping, ordered by anchor; the dropped ones are the lowest ranked of their
// column and no more of them than needed.
TEST(DonutLabelLayout, RandomLayoutsNeverOverlapAndStayInRange) {
    std::mt19937_64 random(20240517);
    std::uniform_real_distribution<double> unit(0, 1);
    // About 3% of values become NaN, 2% +∞ and 2% −∞; the rest keep their ordinary value.
    const auto special = [&](double ordinary) {
        const double pick = unit(random);
        return pick < 0.03 ? nan : pick < 0.05 ? inf : pick < 0.07 ? -inf : ordinary;
    };
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int count = std::uniform_int_distribution<int>(0, 16)(random);
        std::vector<Request> requests;
        for (int i = 0; i < count; ++i) {
            // Raw values 0…2 always map to a protection, so dereferencing the optional is sound
            // here.
            requests.push_back(Request{"l" + std::to_string(i), special(unit(random) * 720 - 360), unit(random) * 60,
                                       special(unit(random) * 200 - 100),
                                       *Layout::protection(std::uniform_int_distribution<int>(0, 2)(random))});
        }
        const double gap = unit(random) * 10;
        const double top = unit(random) * 100 - 50;
        // The range can be as small as zero points and may start above the view; the tolerance
        // grows with the size of the coordinates.
        const double bottom = top + unit(random) * 400;
        const double tolerance = 1e-9 * (1 + std::abs(top) + std::abs(bottom));
        const Layout result = Layout::layout(requests, unit(random) * 300, unit(random) * 300, unit(random) * 300,
                                             gap, top, bottom);

        std::set<std::string> placed;
        for (const Layout::Placement& placement : result.placements) {
            EXPECT_TRUE(placed.insert(placement.id).second) << placement.id;
            EXPECT_FALSE(result.droppedIDs.contains(placement.id)) << placement.id;
        }
        EXPECT_EQ(placed.size() + result.droppedIDs.size(), requests.size());

        const auto rank = [&](const Request& r) {
            // Drop order: protection, then priority with NaN lowest, then input order.
            return std::make_tuple(r.protection, !std::isnan(r.priority), std::isnan(r.priority) ? 0.0 : r.priority,
                                   std::stoi(r.id.substr(1)));
        };
        EXPECT_TRUE(std::is_sorted(result.placements.begin(), result.placements.end(),
                                   [](const auto& a, const auto& b) { return a.side == Side::left && b.side == Side::right; }))
            << "the left column comes first";
        for (const Side side : {Side::left, Side::right}) {
            std::vector<const Layout::Placement*> column;
            for (const Layout::Placement& placement : result.placements) {
                if (placement.side == side) {
                    column.push_back(&placement);
                }
            }
            double kept = 0;
            for (std::size_t i = 0; i < column.size(); ++i) {
                const Layout::Placement& p = *column[i];
                const Request& r = requests[std::stoul(p.id.substr(1))];
                EXPECT_EQ(std::cos(r.midDegrees * std::numbers::pi / 180) >= 0 ? Side::right : Side::left, side);
                EXPECT_TRUE(std::isfinite(p.y)) << p.id;
                EXPECT_GE(p.y - r.height / 2, top - tolerance) << p.id;
                EXPECT_LE(p.y + r.height / 2, bottom + tolerance) << p.id;
                // This adds up the space the kept column uses: every height, plus a gap before
                // each label after the first.
                kept += r.height + (i > 0 ? gap : 0);
                if (i > 0) {
                    const Layout::Placement& above = *column[i - 1];
                    const Request& ra = requests[std::stoul(above.id.substr(1))];
                    // Neighbouring centres must be at least half of each height plus the gap
                    // apart, so the labels never overlap.
                    EXPECT_GE(p.y - above.y, (ra.height + r.height) / 2 + gap - tolerance) << p.id;
                    // Known anchors come first, in order of anchor height; unknown (NaN) anchors
                    // follow them at the bottom.
                    EXPECT_FALSE(std::isnan(above.arcY) && !std::isnan(p.arcY)) << "unknown anchor above a known one";
                    if (!std::isnan(p.arcY)) {
                        EXPECT_LE(above.arcY, p.arcY) << p.id;
                    }
                }
            }

            const Request* highestDropped = nullptr;
            for (const Request& r : requests) {
                const bool onSide = (std::cos(r.midDegrees * std::numbers::pi / 180) >= 0 ? Side::right : Side::left) == side;
                if (!onSide || !result.droppedIDs.contains(r.id)) {
                    continue;
                }
                for (const Layout::Placement* p : column) {
                    // Every dropped label on this side must rank below every label kept on it.
                    EXPECT_LT(rank(r), rank(requests[std::stoul(p->id.substr(1))])) << r.id << " before " << p->id;
                }
                if (highestDropped == nullptr || rank(*highestDropped) < rank(r)) {
                    highestDropped = &r;
                }
            }
            EXPECT_LE(kept, bottom - top + tolerance);
            if (highestDropped != nullptr) {
                // Putting back the best-ranked dropped label, with a gap if the column is not
                // empty, must overflow the range, or it was dropped without need.
                EXPECT_GT(kept + highestDropped->height + (column.empty() ? 0 : gap), bottom - top)
                    << highestDropped->id << " was dropped without need";
            }
        }
    }
}

}  // namespace
}  // namespace outlayer
