#include "OutlayerKit/storage/CacheStore.h"

#include "OutlayerKit/json/JSONParser.h"
#include "StorageTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <optional>

namespace outlayer {
namespace {

using namespace std::chrono;
using Time = DashboardSnapshot::Time;

Time at(seconds sinceEpoch) { return Time(sinceEpoch); }

DashboardSnapshot fullSnapshot() {
    DashboardSnapshot snapshot;
    snapshot.summary = MtdSummary::decode(parseJSON(test::readFixture("wire/summary.json")));
    snapshot.breakdown = decodeJSON<std::vector<ProviderBreakdown>>(test::readFixture("wire/breakdown.json"));
    snapshot.providers = decodeJSON<std::vector<ProviderInfo>>(test::readFixture("wire/providers.json"));
    snapshot.fetchedAt = at(1716106502s);
    snapshot.lastRunAt = at(1716106400s);
    snapshot.preferences = Preferences::decode(parseJSON(test::readFixture("wire/preferences.json")));
    return snapshot;
}

TEST(CacheStore, EmptySnapshotWritesOnlyTheTwoListsAndLoadsBack) {
    test::TemporaryDirectory dir;
    const CacheStore store(dir.path() / "Outlayer");
    store.save(DashboardSnapshot{});
    EXPECT_EQ(test::readFile(dir.path() / "Outlayer" / "dashboard-snapshot.json"), R"({"breakdown":[],"providers":[]})");
    EXPECT_EQ(store.load(), DashboardSnapshot{});
}

TEST(CacheStore, EverySnapshotFieldSurvivesASaveAndLoad) {
    test::TemporaryDirectory dir;
    const CacheStore store(dir.path());
    const DashboardSnapshot snapshot = fullSnapshot();
    ASSERT_TRUE(snapshot.summary.has_value());
    ASSERT_FALSE(snapshot.breakdown.empty());
    ASSERT_FALSE(snapshot.providers.empty());
    store.save(snapshot);
    EXPECT_EQ(store.load(), snapshot);

    const JSONValue file = parseJSON(test::readFile(dir.path() / "dashboard-snapshot.json"));
    EXPECT_EQ(file.objectValue()->keys(),
              (std::vector<std::string>{"summary", "breakdown", "providers", "fetchedAt", "lastRunAt", "preferences"}));
    EXPECT_EQ(*file.member("fetchedAt"), JSONValue("2024-05-19T08:15:02Z"));
    EXPECT_EQ(*file.member("preferences"), parseJSON(test::readFixture("wire/preferences.json")));
}

TEST(CacheStore, NoPlainFileInItsPlaceLoadsNoCacheAndIsReplacedBySaving) {
    for (const test::NoPlainStoreFile& kind : test::noPlainStoreFiles()) {
        SCOPED_TRACE(kind.name);
        test::TemporaryDirectory dir;
        const auto path = dir.path() / "dashboard-snapshot.json";
        kind.place(path);
        std::optional<CacheStore> store;
        std::optional<DashboardSnapshot> loaded = DashboardSnapshot{};
        if (!test::endsPromptly(
                [&] {
                    store.emplace(dir.path());
                    loaded = store->load();
                },
                path)) {
            ADD_FAILURE() << "the load waited on the file";
            continue;
        }
        EXPECT_EQ(loaded, std::nullopt);

        const DashboardSnapshot snapshot = fullSnapshot();
        store->save(snapshot);
        EXPECT_EQ(store->load(), snapshot);
    }
}

TEST(CacheStore, TimesAreSavedInWholeSeconds) {
    test::TemporaryDirectory dir;
    const CacheStore store(dir.path());
    DashboardSnapshot snapshot;
    snapshot.fetchedAt = at(1716106502s) + milliseconds(750);
    store.save(snapshot);
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->fetchedAt, at(1716106502s));
    EXPECT_NE(*loaded, snapshot);
}

TEST(CacheStore, FilesThatDoNotDecodeLoadAsNothingAndStayInPlace) {
    const std::vector<std::string> files = {
        R"({"breakdown": []})",
        R"({"providers": []})",
        R"({"breakdown": [], "providers": [], "fetchedAt": "2024-05-19T08:15:02.5Z"})",
        R"({"breakdown": [], "providers": [], "fetchedAt": 1716106502})",
        R"({"breakdown": [], "providers": [], "lastRunAt": "2024-05-19T08:15:02+00:00"})",
        R"({"breakdown": [], "providers": [], "summary": []})",
        R"({"breakdown": [], "providers": [{"display_name": "no id"}]})",
        R"({"breakdown": null, "providers": []})",
        R"([])",
        R"({"breakdown": [], "providers": [])",
        "",
    };
    for (const std::string& content : files) {
        SCOPED_TRACE(content);
        test::TemporaryDirectory dir;
        test::writeFile(dir.path() / "dashboard-snapshot.json", content);
        EXPECT_EQ(CacheStore(dir.path()).load(), std::nullopt);
        EXPECT_EQ(test::readFile(dir.path() / "dashboard-snapshot.json"), content);
    }
    test::TemporaryDirectory dir;
    EXPECT_EQ(CacheStore(dir.path() / "never-made").load(), std::nullopt);

    test::writeFile(dir.path() / "dashboard-snapshot.json",
                    R"({"summary": null, "breakdown": [], "providers": [], "fetchedAt": null, "lastRunAt": null,)"
                    R"( "preferences": null, "version": 3})");
    EXPECT_EQ(CacheStore(dir.path()).load(), DashboardSnapshot{});
}

TEST(CacheStore, SnapshotWithANumberThatIsNotFiniteFailsToSaveAndKeepsTheOldFile) {
    test::TemporaryDirectory dir;
    const CacheStore store(dir.path());
    store.save(fullSnapshot());
    const std::string before = test::readFile(dir.path() / "dashboard-snapshot.json");
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        DashboardSnapshot snapshot = fullSnapshot();
        snapshot.breakdown.front().totals["USD"] = bad;
        EXPECT_THROW(store.save(snapshot), EncodingError);
        EXPECT_EQ(test::readFile(dir.path() / "dashboard-snapshot.json"), before);
    }
    EXPECT_EQ(store.load(), fullSnapshot());
}

TEST(CacheStore, SaveFailsWhenTheFolderCannotBeMade) {
    test::TemporaryDirectory dir;
    test::writeFile(dir.path() / "file", "x");
    EXPECT_THROW(CacheStore(dir.path() / "file" / "Outlayer").save(DashboardSnapshot{}), std::system_error);
}

TEST(CacheStore, ClearingRemovesOnlyTheFileAndAMissingFileIsNoError) {
    test::TemporaryDirectory dir;
    const CacheStore store(dir.path() / "Outlayer");
    store.clear();
    store.save(fullSnapshot());
    store.clear();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Outlayer" / "dashboard-snapshot.json"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Outlayer"));
    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);

    // What cannot be removed is an error, so that the caller keeps the old account's key.
    std::filesystem::create_directories(dir.path() / "Outlayer" / "dashboard-snapshot.json" / "inside");
    EXPECT_THROW(store.clear(), std::system_error);
}

TEST(CacheStore, LivesInTheDataFolderWithPrivateModes) {
    test::TemporaryDirectory dir;
    const auto home = dir.path() / "home";
    test::EnvironmentOverride homeVariable("HOME", home.string());
    {
        test::EnvironmentOverride data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(CacheStore::defaultDirectory(), home / ".local" / "share" / "Outlayer");
    }
    {
        test::EnvironmentOverride data("XDG_DATA_HOME", "relative");
        EXPECT_EQ(CacheStore::defaultDirectory(), home / ".local" / "share" / "Outlayer");
    }
    const auto dataHome = dir.path() / "data";
    test::EnvironmentOverride data("XDG_DATA_HOME", dataHome.string());
    const CacheStore store;
    EXPECT_EQ(store.directory(), dataHome / "Outlayer");

    const mode_t oldMask = ::umask(0);
    store.save(fullSnapshot());
    ::umask(oldMask);
    EXPECT_EQ(test::modeOf(dataHome), 0700u);
    EXPECT_EQ(test::modeOf(dataHome / "Outlayer"), 0700u);
    EXPECT_EQ(test::modeOf(dataHome / "Outlayer" / "dashboard-snapshot.json"), 0600u);
    EXPECT_EQ(store.load(), fullSnapshot());
}

// The temporary folder of the tests stands in for the shared one.
struct TemporaryFallback {
    test::TemporaryDirectory dir;
    test::EnvironmentOverride tmpdir{"TMPDIR", dir.path().string()};
    std::filesystem::path userFolder = dir.path() / ("outlayer-" + std::to_string(::geteuid()));
    std::filesystem::path elsewhere = dir.path() / "elsewhere";

    TemporaryFallback() { std::filesystem::create_directory(elsewhere); }
};

TEST(CacheStore, TemporaryFallbackIsThisUsersOwnPrivateFolder) {
    TemporaryFallback fallback;
    ASSERT_EQ(CacheStore::temporaryDirectory(), fallback.userFolder / "Outlayer");
    const CacheStore store(CacheStore::temporaryDirectory());
    const mode_t oldMask = ::umask(0);
    store.save(fullSnapshot());
    ::umask(oldMask);
    EXPECT_EQ(test::modeOf(fallback.userFolder), 0700u);
    EXPECT_EQ(test::modeOf(fallback.userFolder / "Outlayer"), 0700u);
    EXPECT_EQ(test::modeOf(fallback.userFolder / "Outlayer" / "dashboard-snapshot.json"), 0600u);
    EXPECT_EQ(store.load(), fullSnapshot());
}

// Folders of ours left open to others (an older build, a umask of 0) are closed before any use.
TEST(CacheStore, TemporaryFallbackFoldersLeftOpenAreMadePrivateFirst) {
    const std::vector<std::pair<std::string, std::function<void(const CacheStore&)>>> uses = {
        {"start", [](const CacheStore&) {}},
        {"load", [](const CacheStore& store) { EXPECT_EQ(store.load(), fullSnapshot()); }},
        {"save", [](const CacheStore& store) { store.save(DashboardSnapshot{}); }},
        {"clear", [](const CacheStore& store) { store.clear(); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        TemporaryFallback fallback;
        CacheStore(fallback.userFolder / "Outlayer").save(fullSnapshot());
        for (const auto& folder : {fallback.userFolder, fallback.userFolder / "Outlayer"}) {
            ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        }
        use(CacheStore(CacheStore::temporaryDirectory()));
        EXPECT_EQ(test::modeOf(fallback.userFolder), 0700u);
        EXPECT_EQ(test::modeOf(fallback.userFolder / "Outlayer"), 0700u);
    }
}

TEST(CacheStore, TemporaryFallbackRefusesLinksPutInPlaceOfItsFolders) {
    for (const bool linkInner : {false, true}) {
        SCOPED_TRACE(linkInner ? "inner folder is a link" : "user folder is a link");
        TemporaryFallback fallback;
        // Where the store's folder would lead through the link, with a valid cache in it.
        const auto target = linkInner ? fallback.elsewhere : fallback.elsewhere / "Outlayer";
        CacheStore(target).save(fullSnapshot());
        if (linkInner) {
            std::filesystem::create_directory(fallback.userFolder);
            std::filesystem::create_directory_symlink(fallback.elsewhere, fallback.userFolder / "Outlayer");
        } else {
            std::filesystem::create_directory_symlink(fallback.elsewhere, fallback.userFolder);
        }
        const CacheStore store(CacheStore::temporaryDirectory());
        EXPECT_EQ(store.load(), std::nullopt);
        EXPECT_THROW(store.save(DashboardSnapshot{}), std::system_error);
        store.clear();
        EXPECT_EQ(CacheStore(target).load(), fullSnapshot());
    }
}

TEST(CacheStore, TemporaryFallbackRefusesAnotherUsersFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a folder of another user needs root";
    }
    TemporaryFallback fallback;
    std::filesystem::create_directories(fallback.userFolder / "Outlayer");
    CacheStore(fallback.userFolder / "Outlayer").save(fullSnapshot());
    ASSERT_EQ(::chown(fallback.userFolder.c_str(), 65534, 65534), 0);
    const CacheStore store(CacheStore::temporaryDirectory());
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_THROW(store.save(DashboardSnapshot{}), std::system_error);

    ASSERT_EQ(::chown(fallback.userFolder.c_str(), 0, 0), 0);
    ASSERT_EQ(::chown((fallback.userFolder / "Outlayer").c_str(), 65534, 65534), 0);
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_THROW(store.save(DashboardSnapshot{}), std::system_error);
    store.clear();
    EXPECT_TRUE(std::filesystem::exists(fallback.userFolder / "Outlayer" / "dashboard-snapshot.json"));
}

TEST(DashboardSnapshot, DerivedValuesFollowTheirRules) {
    DashboardSnapshot snapshot;
    EXPECT_EQ(snapshot.displayLocale(), "en-US");
    EXPECT_EQ(snapshot.primaryCurrency(), std::nullopt);
    snapshot.preferences = Preferences{};
    EXPECT_EQ(snapshot.displayLocale(), "en-US");
    snapshot.preferences->displayLocale = "";
    EXPECT_EQ(snapshot.displayLocale(), "");
    snapshot.preferences->displayLocale = "de-DE";
    snapshot.preferences->primaryCurrency = "EUR";
    EXPECT_EQ(snapshot.displayLocale(), "de-DE");
    EXPECT_EQ(snapshot.primaryCurrency(), "EUR");

    DashboardSnapshot content;
    EXPECT_FALSE(content.hasContent());
    content.breakdown.push_back(ProviderBreakdown{});
    EXPECT_FALSE(content.hasContent());
    content.providers.push_back(ProviderInfo{});
    EXPECT_TRUE(content.hasContent());
    DashboardSnapshot summaryOnly;
    summaryOnly.summary = MtdSummary{};
    EXPECT_TRUE(summaryOnly.hasContent());

    EXPECT_EQ(DashboardSnapshot::scopeKey("p", ""), std::string("p\x1f"));
    EXPECT_EQ(DashboardSnapshot::scopeKey("p", "a"), std::string("p\x1f" "a"));
    EXPECT_NE(DashboardSnapshot::scopeKey("p", "a"), ProviderInfo::cardKey("p", "a"));
}

}  // namespace
}  // namespace outlayer
