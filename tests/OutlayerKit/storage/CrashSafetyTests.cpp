#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

namespace outlayer {
namespace {

constexpr int kLanes = 4;
constexpr int kKillsPerLane = 500;

// Writers killed with SIGKILL at random moments, thousands of times over, in lanes side by side,
// each on files of its own; the driver checks every file they leave behind.
TEST(CrashSafety, FilesAreAlwaysAWholeVersionAfterSIGKILL) {
    test::TemporaryDirectory dir;
    std::vector<std::future<test::CommandResult>> lanes;
    for (int lane = 0; lane < kLanes; ++lane) {
        const auto folder = dir.path() / ("lane" + std::to_string(lane));
        lanes.push_back(std::async(std::launch::async, [folder, lane] {
            return test::runProgram({test::probePath("storage_crash_driver").string(), folder.string(),
                                     std::to_string(kKillsPerLane), std::to_string(20240501 + lane)});
        }));
    }
    int unchanged = 0, newer = 0;
    for (auto& lane : lanes) {
        const test::CommandResult result = lane.get();
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        std::istringstream in(result.out);
        std::string word;
        int laneUnchanged = 0, laneNewer = 0;
        in >> word >> laneUnchanged >> word >> laneNewer;
        unchanged += laneUnchanged;
        newer += laneNewer;
    }
    // Both outcomes must have come up: kills inside a save and kills after one.
    EXPECT_GT(unchanged, kLanes * kKillsPerLane / 20) << newer << " kills found a newer version";
    EXPECT_GT(newer, kLanes * kKillsPerLane / 20) << unchanged << " kills found the same version";
}

}  // namespace
}  // namespace outlayer
