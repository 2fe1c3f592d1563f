#include "OutlayerKit/refresh/RefreshScheduleSlot.h"

#include <gtest/gtest.h>

#include <climits>

namespace outlayer {
namespace {

TEST(RefreshScheduleSlot, ConstructionNormalisesButFieldAssignmentDoesNot) {
    struct Case {
        std::set<int> weekdays;
        int hour;
        int minute;
        RefreshScheduleSlot expected;
    };
    const auto raw = [](std::set<int> days, int h, int m) {
        RefreshScheduleSlot slot;
        slot.weekdays = std::move(days);
        slot.hour = h;
        slot.minute = m;
        return slot;
    };
    const std::vector<Case> cases = {
        {{0, 1, 7, 8, -3}, 9, 30, raw({1, 7}, 9, 30)},
        {{}, -5, -1, raw({}, 0, 0)},
        {{2}, 24, 60, raw({2}, 23, 59)},
        {{3}, INT_MAX, INT_MIN, raw({3}, 23, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RefreshScheduleSlot(c.weekdays, c.hour, c.minute), c.expected);
    }
    const RefreshScheduleSlot unnormalised = raw({9}, 24, 99);
    EXPECT_EQ(unnormalised.hour, 24);
    EXPECT_EQ(unnormalised.weekdays, std::set<int>{9});
}

TEST(RefreshScheduleSlot, DefaultIsWeekdaysAtNine) {
    const RefreshScheduleSlot& slot = RefreshScheduleSlot::defaultSlot();
    EXPECT_EQ(slot.weekdays, (std::set<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(slot.hour, 9);
    EXPECT_EQ(slot.minute, 0);
    EXPECT_EQ(&slot, &RefreshScheduleSlot::defaultSlot());
}

}  // namespace
}  // namespace outlayer
