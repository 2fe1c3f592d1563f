#include "OutlayerKit/storage/SettingsFile.h"

#include "OutlayerKit/storage/FileWriter.h"

#include "OutlayerKit/json/JSONParser.h"
#include "StorageTestSupport.h"
#include "support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <future>
#include <latch>
#include <optional>
#include <thread>

namespace outlayer {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::vector<std::filesystem::path> asideFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("settings.json.unreadable-")) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(SettingsFile, EveryKindReadsBackAsItselfAndNoOtherAfterReopening) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    const SettingsDate date = SettingsDate(std::chrono::nanoseconds(1714557600123456789));
    const std::vector<std::pair<std::string, SettingsValue>> values = {
        {"text", SettingsValue(std::string("Grüße, \"quoted\"\n"))},
        {"empty text", SettingsValue(std::string())},
        {"bytes", SettingsValue(SettingsData{std::string("\0\xff\x80{[", 5)})},
        {"two bytes", SettingsValue(SettingsData{"ab"})},
        {"no bytes", SettingsValue(SettingsData{})},
        {"flag", SettingsValue(true)},
        {"false flag", SettingsValue(false)},
        {"date", SettingsValue(date)},
        {"old date", SettingsValue(SettingsDate(std::chrono::nanoseconds(-1)))},
        {"number", SettingsValue(1.5)},
    };
    {
        SettingsFile file(path);
        for (const auto& [key, value] : values) {
            file.set(key, value);
        }
    }
    const SettingsFile reopened(path);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reopened.object(key), value);
        const bool isText = std::holds_alternative<std::string>(value);
        const bool isData = std::holds_alternative<SettingsData>(value);
        EXPECT_EQ(reopened.string(key).has_value(), isText);
        EXPECT_EQ(reopened.data(key).has_value(), isData);
        EXPECT_EQ(reopened.boolean(key), value == SettingsValue(true));
    }
    EXPECT_EQ(reopened.data("bytes"), std::string("\0\xff\x80{[", 5));
    EXPECT_EQ(reopened.object("absent"), std::nullopt);
    EXPECT_FALSE(reopened.boolean("absent"));
}

TEST(SettingsFile, RemovingAndReplacingReachTheFile) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    {
        SettingsFile file(path);
        file.set("a", SettingsValue(std::string("one")));
        file.set("b", SettingsValue(true));
        file.set("a", SettingsValue(2.0));
        file.removeObject("b");
        file.removeObject("never there");
    }
    const SettingsFile reopened(path);
    EXPECT_EQ(reopened.object("a"), SettingsValue(2.0));
    EXPECT_EQ(reopened.object("b"), std::nullopt);
}

TEST(SettingsFile, ReadsTheFileOnceAndKeepsItsOwnState) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    SettingsFile first(path);
    first.set("shared", SettingsValue(std::string("first")));
    SettingsFile second(path);
    second.set("shared", SettingsValue(std::string("second")));
    EXPECT_EQ(first.string("shared"), "first");
    // Each write is the writer's whole state.
    first.set("other", SettingsValue(true));
    EXPECT_EQ(SettingsFile(path).string("shared"), "first");
}

TEST(SettingsFile, LivesInTheConfigFolderWithPrivateModes) {
    test::TemporaryDirectory dir;
    const auto home = dir.path() / "home";
    test::EnvironmentOverride homeVariable("HOME", home.string());
    {
        test::EnvironmentOverride config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(SettingsFile::defaultPath(), home / ".config" / "Outlayer" / "settings.json");
    }
    {
        test::EnvironmentOverride config("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(SettingsFile::defaultPath(), home / ".config" / "Outlayer" / "settings.json");
    }
    const auto configHome = dir.path() / "config";
    test::EnvironmentOverride config("XDG_CONFIG_HOME", configHome.string());
    ASSERT_EQ(SettingsFile::defaultPath(), configHome / "Outlayer" / "settings.json");

    // A permissive umask must not leak into the modes.
    const mode_t oldMask = ::umask(0);
    SettingsFile file(SettingsFile::defaultPath());
    file.set("ol.settings.baseURL", SettingsValue(std::string("https://example.test")));
    ::umask(oldMask);
    EXPECT_EQ(test::modeOf(configHome), 0700u);
    EXPECT_EQ(test::modeOf(configHome / "Outlayer"), 0700u);
    EXPECT_EQ(test::modeOf(configHome / "Outlayer" / "settings.json"), 0600u);
    // Only the file itself is left behind, no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(configHome / "Outlayer"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SettingsFile, UnreadableFileIsMovedAsideReportedAndKept) {
    const std::vector<std::string> contents = {
        "not json", "{\"a\": {\"text\": \"cut off", "[{\"text\": \"x\"}]", "\"text\"", std::string("{\"a\": \"\xff\"}"),
        "",
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        test::TemporaryDirectory dir;
        const auto path = dir.path() / "settings.json";
        test::writeFile(path, content);
        test::LogCapture log;
        SettingsFile file(path);
        EXPECT_EQ(file.object("a"), std::nullopt);
        const auto aside = asideFiles(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(test::readFile(aside.front()), content);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_THAT(log.lines().front(), HasSubstr("error: settings file settings.json could not be read"));
        EXPECT_THAT(log.lines().front(), HasSubstr("moved aside as " + aside.front().filename().string()));

        // The next write starts a fresh file and leaves the old content alone.
        file.set("b", SettingsValue(true));
        EXPECT_EQ(test::readFile(aside.front()), content);
        EXPECT_TRUE(SettingsFile(path).boolean("b"));
    }
}

TEST(SettingsFile, SecondUnreadableFileDoesNotReplaceTheFirstOneMovedAside) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    test::LogCapture log;
    test::writeFile(path, "first broken");
    SettingsFile first(path);
    test::writeFile(path, "second broken");
    SettingsFile second(path);
    const auto aside = asideFiles(dir.path());
    ASSERT_EQ(aside.size(), 2u);
    std::set<std::string> kept{test::readFile(aside[0]), test::readFile(aside[1])};
    EXPECT_EQ(kept, (std::set<std::string>{"first broken", "second broken"}));
}

TEST(SettingsFile, FolderInPlaceOfTheFileIsMovedAsideToo) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    std::filesystem::create_directory(path);
    test::LogCapture log;
    SettingsFile file(path);
    ASSERT_EQ(asideFiles(dir.path()).size(), 1u);
    file.set("a", SettingsValue(true));
    EXPECT_TRUE(SettingsFile(path).boolean("a"));
}

// A named pipe once stalled the start for good and /dev/zero was read until memory ran out.
TEST(SettingsFile, NoPlainFileInItsPlaceGivesDefaultsAndIsMovedAside) {
    for (const test::NoPlainStoreFile& kind : test::noPlainStoreFiles()) {
        SCOPED_TRACE(kind.name);
        test::TemporaryDirectory dir;
        const auto path = dir.path() / "settings.json";
        kind.place(path);
        test::LogCapture log;
        std::optional<SettingsFile> file;
        if (!test::endsPromptly([&] { file.emplace(path); }, path)) {
            ADD_FAILURE() << "the start waited on the file";
            continue;
        }
        EXPECT_EQ(file->object("a"), std::nullopt);
        ASSERT_EQ(asideFiles(dir.path()).size(), 1u);
        ASSERT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_THAT(log.lines().front(), HasSubstr("error: settings file settings.json could not be read"));

        file->set("a", SettingsValue(true));
        EXPECT_TRUE(SettingsFile(path).boolean("a"));
    }
}

TEST(SettingsFile, EntriesOfAnotherFormReadAsNothingAndAreKept) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    test::writeFile(path,
                    R"({"plain": 5, "wrong": {"text": 3}, "two": {"text": "a", "bool": true}, "unknown": {"list": []},)"
                    R"("badDate": {"date": "2024-05-01T10:00:00Z"}, "badData": {"data": "a=b="}, "good": {"text": "ok"}})");
    SettingsFile file(path);
    for (const char* key : {"plain", "wrong", "two", "unknown", "badDate", "badData"}) {
        EXPECT_EQ(file.object(key), std::nullopt) << key;
    }
    EXPECT_EQ(file.string("good"), "ok");
    file.set("new", SettingsValue(1.0));
    const JSONValue saved = parseJSON(test::readFile(path));
    EXPECT_EQ(*saved.member("plain"), JSONValue(5));
    EXPECT_EQ(*saved.member("unknown"), parseJSON(R"({"list": []})"));
}

TEST(SettingsFile, ValuesThatWouldNotReadBackAreRefusedAndReported) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    test::LogCapture log;
    SettingsFile file(path);
    file.set("n", SettingsValue(1.0));
    file.set("n", SettingsValue(std::nan("")));
    file.set("n", SettingsValue(-HUGE_VAL));
    file.set("t", SettingsValue(std::string("\xc3\x28")));
    EXPECT_EQ(file.object("n"), SettingsValue(1.0));
    EXPECT_EQ(file.object("t"), std::nullopt);
    EXPECT_EQ(SettingsFile(path).object("n"), SettingsValue(1.0));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], HasSubstr("error: settings: a value that cannot be stored was not saved under n"));
    EXPECT_THAT(lines[2], HasSubstr("under t"));
}

TEST(SettingsFile, FailedWriteIsReportedAndTheValueStaysForThisRun) {
    test::TemporaryDirectory dir;
    test::writeFile(dir.path() / "not-a-folder", "x");
    test::LogCapture log;
    SettingsFile file(dir.path() / "not-a-folder" / "settings.json");
    file.set("a", SettingsValue(true));
    EXPECT_TRUE(file.boolean("a"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines().front(), HasSubstr("error: settings could not be saved to settings.json (Not a directory)"));

    SettingsFile homeless{std::filesystem::path()};
    homeless.set("a", SettingsValue(true));
    EXPECT_TRUE(homeless.boolean("a"));
    EXPECT_THAT(log.lines().back(), HasSubstr("settings not saved: the user has no home folder"));
}

TEST(SettingsFile, ConcurrentWritersLeaveTheLatestStateOnDisk) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    SettingsFile file(path);
    std::vector<std::jthread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&file, t] {
            for (int i = 0; i < 25; ++i) {
                file.set("writer" + std::to_string(t), SettingsValue(static_cast<double>(i)));
            }
        });
    }
    writers.clear();
    const SettingsFile reopened(path);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(reopened.object("writer" + std::to_string(t)), SettingsValue(24.0));
    }
}

// Through the background writer, which keeps only the last write handed to it for a file: the
// state on disk is the newest one also when threads change settings at the same moment. The writer
// is kept busy with another file while they do, so that their writes wait and replace each other.
TEST(SettingsFileConcurrent, WritersThroughTheFileWriterLeaveTheLatestStateOnDisk) {
    test::TemporaryDirectory dir;
    const auto path = dir.path() / "settings.json";
    auto writer = std::make_shared<FileWriter>();
    SettingsFile file(path, writer);
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    for (int round = 1; round <= kRounds; ++round) {
        std::promise<void> busy;
        std::shared_future<void> free = busy.get_future().share();
        writer->submit(dir.path() / "other", [free] { free.wait(); });
        std::latch start(kThreads);
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&file, &start, t, round] {
                start.arrive_and_wait();
                file.set("writer" + std::to_string(t), SettingsValue(static_cast<double>(round)));
            });
        }
        writers.clear();
        busy.set_value();
        writer->drain();
        const SettingsFile reopened(path);
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_EQ(reopened.object("writer" + std::to_string(t)), SettingsValue(static_cast<double>(round)))
                << "round " << round << ": an older state landed last";
        }
    }
}

}  // namespace
}  // namespace outlayer
