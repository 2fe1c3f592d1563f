// The background writer of the settings and cache files, and the stores that write through it.
#include "OutlayerKit/storage/AtomicFile.h"
#include "OutlayerKit/storage/CacheStore.h"
#include "OutlayerKit/storage/FileWriter.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "support/BusyFileWriter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace outlayer {
namespace {

using namespace std::chrono_literals;

using test::BusyFileWriter;

std::string contentOf(const std::filesystem::path& file) { return AtomicFile::read(file).value_or("<none>"); }

TEST(FileWriterConcurrent, TheNewestWriteOfEachFileWinsAndNoneGoesBack) {
    test::TemporaryDirectory dir;
    FileWriter writer;
    constexpr int kThreads = 4;
    constexpr int kVersions = 200;
    std::mutex landedMutex;
    std::vector<std::vector<int>> landed(kThreads);
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t) {
        submitters.emplace_back([&, t] {
            const auto file = dir.path() / ("file-" + std::to_string(t));
            for (int version = 1; version <= kVersions; ++version) {
                writer.submit(file, [&, t, file, version] {
                    AtomicFile::write(file, std::to_string(version));
                    std::lock_guard lock(landedMutex);
                    landed[static_cast<std::size_t>(t)].push_back(version);
                });
            }
        });
    }
    for (std::thread& submitter : submitters) {
        submitter.join();
    }
    writer.drain();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(contentOf(dir.path() / ("file-" + std::to_string(t))), std::to_string(kVersions));
        const std::vector<int>& versions = landed[static_cast<std::size_t>(t)];
        ASSERT_FALSE(versions.empty());
        EXPECT_EQ(versions.back(), kVersions);
        EXPECT_TRUE(std::is_sorted(versions.begin(), versions.end())) << "an older state landed after a newer one";
    }
}

TEST(FileWriterConcurrent, CancelDropsTheWaitingWriteAndWaitsForTheOneUnderWay) {
    test::TemporaryDirectory dir;
    const auto file = dir.path() / "snapshot";
    FileWriter writer;
    std::promise<void> started;
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    writer.submit(file, [&] {
        started.set_value();
        opened.wait();
        AtomicFile::write(file, "under way");
    });
    started.get_future().wait();
    writer.submit(file, [&] { AtomicFile::write(file, "waiting"); });

    std::atomic<bool> cancelled = false;
    std::thread canceller([&] {
        writer.cancel(file);
        cancelled = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(cancelled) << "cancel returned while a write of the file was under way";
    open.set_value();
    canceller.join();
    EXPECT_EQ(contentOf(file), "under way");
    writer.drain();
    EXPECT_EQ(contentOf(file), "under way") << "the dropped write landed";
}

TEST(FileWriter, StoresReturnAtOnceAndTheirFilesFollowWhenTheWriterGetsToThem) {
    test::TemporaryDirectory dir;
    auto writer = std::make_shared<FileWriter>();
    const auto settingsPath = dir.path() / "settings.json";
    auto settings = std::make_unique<SettingsFile>(settingsPath, writer);
    CacheStore cache(dir.path() / "cache", writer);
    DashboardSnapshot snapshot;
    snapshot.fetchedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1714557600));

    BusyFileWriter busy(*writer);
    settings->set("ol.settings.first", SettingsValue(true));
    settings->set("ol.settings.first", SettingsValue(false));
    cache.saveLater(snapshot);
    EXPECT_FALSE(std::filesystem::exists(settingsPath)) << "the settings were written by the caller";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache" / CacheStore::fileName)) << "the cache was written by the caller";
    EXPECT_EQ(settings->object("ol.settings.first"), SettingsValue(false)) << "reads see the change at once";

    busy.open();
    settings.reset();  // waits for its own write
    EXPECT_NE(contentOf(settingsPath).find("false"), std::string::npos) << contentOf(settingsPath);
    writer->drain();
    EXPECT_EQ(cache.load(), snapshot);

    // A removal of the cache drops a snapshot still waiting: no older account's figures come back.
    BusyFileWriter again(*writer);
    cache.saveLater(snapshot);
    cache.clear();
    again.open();
    writer->drain();
    EXPECT_EQ(cache.load(), std::nullopt);
}

}  // namespace
}  // namespace outlayer
