// A writer killed mid-save leaves its hidden temporary file beside the settings or cache file; the
// stores remove those when they start, and nothing else.
#include "OutlayerKit/storage/CacheStore.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "StorageTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <set>

namespace outlayer {
namespace {

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(StaleTemporaryFiles, StoresRemoveOnlyTheLeftoversOfKilledWritersWhenTheyStart) {
    struct Store {
        std::string file;
        std::function<void(const std::filesystem::path& folder)> start;
    };
    const std::vector<Store> stores = {
        {"settings.json", [](const std::filesystem::path& folder) { SettingsFile settings(folder / "settings.json"); }},
        {std::string(CacheStore::fileName), [](const std::filesystem::path& folder) { CacheStore cache(folder); }},
    };
    for (const Store& store : stores) {
        SCOPED_TRACE(store.file);
        test::TemporaryDirectory dir;
        const auto& folder = dir.path();
        const std::string& f = store.file;
        const std::vector<std::string> stale = {"." + f + ".0123456789ab", "." + f + ".ffffffffffff"};
        const std::vector<std::string> kept = {
            f,
            "." + f + ".a1b2c3d4e5f6",          // a live writer holds it
            "." + f + ".0123456789AB",          // not a name the writer makes
            "." + f + ".0123456789a",
            "." + f + ".0123456789abc",
            "." + f + ".0123456789ab.json",
            f + ".0123456789ab",
            ".other.json.0123456789ab",
            f + ".unreadable-20261216T101500Z",
        };
        for (const auto& name : stale) {
            test::writeFile(folder / name, std::string(4096, 'x'));
        }
        for (const auto& name : kept) {
            test::writeFile(folder / name, "{}");
        }
        // Under a writer's name, but a folder and a link are nothing a writer leaves.
        std::filesystem::create_directory(folder / ("." + f + ".aaaaaaaaaaaa"));
        test::writeFile(dir.path() / "elsewhere", "keep me");
        std::filesystem::create_symlink(dir.path() / "elsewhere", folder / ("." + f + ".bbbbbbbbbbbb"));

        const int live = ::open((folder / kept[1]).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(live, LOCK_EX), 0);
        store.start(folder);
        ::close(live);

        std::set<std::string> expected(kept.begin(), kept.end());
        expected.insert({"." + f + ".aaaaaaaaaaaa", "." + f + ".bbbbbbbbbbbb", "elsewhere"});
        EXPECT_EQ(namesIn(folder), expected);
    }
}

}  // namespace
}  // namespace outlayer
