#include "OutlayerKit/refresh/CatchUpThrottleLogGate.h"
#include "ScheduleTestTimes.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using test::at;

TEST(CatchUpThrottleLogGate, LogsOncePerAttemptAndNeverWithoutOne) {
    CatchUpThrottleLogGate gate;
    const auto first = at("2024-06-03T09:00:00Z");
    const auto second = at("2024-06-03T09:40:00Z");

    EXPECT_FALSE(gate.shouldLog(std::nullopt));
    EXPECT_EQ(gate.reportedAnchor, std::nullopt);
    EXPECT_TRUE(gate.shouldLog(first));
    EXPECT_FALSE(gate.shouldLog(first));
    EXPECT_FALSE(gate.shouldLog(std::nullopt));
    EXPECT_EQ(gate.reportedAnchor, first) << "an absent anchor leaves the gate as it was";
    EXPECT_TRUE(gate.shouldLog(second));
    EXPECT_EQ(gate.reportedAnchor, second);
    // Going back to an earlier attempt time is a new anchor as far as the gate can tell.
    EXPECT_TRUE(gate.shouldLog(first));
}

}  // namespace
}  // namespace outlayer
