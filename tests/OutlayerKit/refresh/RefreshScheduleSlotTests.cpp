#include "OutlayerKit/refresh/RefreshScheduleSlot.h"

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/wire/DecodingError.h"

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

TEST(RefreshScheduleSlot, JSONFormReadsBackWithoutNormalising) {
    const RefreshScheduleSlot slot({7, 1, 3}, 6, 45);
    EXPECT_EQ(slot.encode(), parseJSON(R"({"weekdays": [1, 3, 7], "hour": 6, "minute": 45})"));
    EXPECT_EQ(slot.encode().serialized(), R"({"weekdays":[1,3,7],"hour":6,"minute":45})");
    EXPECT_EQ(RefreshScheduleSlot::decode(slot.encode()), slot);

    RefreshScheduleSlot raw;
    raw.weekdays = {0, 8};
    raw.hour = 30;
    raw.minute = -4;
    EXPECT_EQ(RefreshScheduleSlot::decode(parseJSON(R"({"weekdays": [8, 0, 8], "hour": 30, "minute": -4})")), raw);
    EXPECT_EQ(RefreshScheduleSlot::decode(parseJSON(R"({"weekdays": [], "hour": 0, "minute": 0})")),
              RefreshScheduleSlot({}, 0, 0));
}

TEST(RefreshScheduleSlot, JSONWithoutAllThreeIntegerMembersDoesNotDecode) {
    for (const char* text : {R"({"hour": 9, "minute": 0})", R"({"weekdays": [2], "minute": 0})",
                             R"({"weekdays": [2], "hour": 9})", R"({"weekdays": [2], "hour": "9", "minute": 0})",
                             R"({"weekdays": [2], "hour": 9, "minute": 0.5})", R"({"weekdays": [null], "hour": 9, "minute": 0})",
                             R"({"weekdays": [2], "hour": 9, "minute": 3000000000})", R"([2, 9, 0])", "null"}) {
        EXPECT_THROW(RefreshScheduleSlot::decode(parseJSON(text)), DecodingError) << text;
    }
}

}  // namespace
}  // namespace outlayer
