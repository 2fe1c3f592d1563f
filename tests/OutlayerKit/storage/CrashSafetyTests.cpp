#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

namespace outlayer {
namespace {

constexpr int kLanes = 4;
// Thousands of kills in the plain build. A sanitizer adds nothing to what this test looks at and
// makes every fork and save several times slower, so its build runs a fifth of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKillsPerLane = 100;
#else
constexpr int kKillsPerLane = 500;
#endif

// Writers of the settings file and the dashboard cache killed with SIGKILL at random moments,
// thousands of times over, in lanes side by side on files of their own; the driver checks every
// file they leave behind.
TEST(CrashSafety, SettingsAndCacheFilesAreAlwaysWholeVersionsAfterSIGKILL) {
    test::TemporaryDirectory dir;
    std::vector<std::future<test::CommandResult>> lanes;
    for (int lane = 0; lane < kLanes; ++lane) {
        const auto folder = dir.path() / ("lane" + std::to_string(lane));
        lanes.push_back(std::async(std::launch::async, [folder, lane] {
            return test::runProgram({test::probePath("storage_crash_driver").string(), folder.string(),
                                     std::to_string(kKillsPerLane), std::to_string(20240501 + lane)});
        }));
    }
    std::map<std::string, std::pair<int, int>> outcomes;  // file → (unchanged, newer)
    for (auto& lane : lanes) {
        const test::CommandResult result = lane.get();
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        std::istringstream in(result.out);
        std::string file, word;
        int unchanged = 0, newer = 0;
        while (in >> file >> word >> unchanged >> word >> newer) {
            outcomes[file].first += unchanged;
            outcomes[file].second += newer;
        }
    }
    ASSERT_EQ(outcomes.size(), 2u) << "no counts from the driver";
    // Both outcomes must have come up for both files: kills inside a save and kills after one.
    for (const auto& [file, counts] : outcomes) {
        EXPECT_GT(counts.first, kLanes * kKillsPerLane / 20) << file << ": " << counts.second << " newer";
        EXPECT_GT(counts.second, kLanes * kKillsPerLane / 20) << file << ": " << counts.first << " unchanged";
    }
}

}  // namespace
}  // namespace outlayer
