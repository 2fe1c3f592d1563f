// The settings file is read back from disk, where anything may have been left: the store starts from
// any content, and every typed setting reads as a value or as its default.
#include "FuzzCheck.h"
#include "OutlayerKit/diagnostics/SystemLog.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "OutlayerKit/storage/SettingsStore.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        // Files moved aside would otherwise print a line each.
        outlayer::SystemLog::setSinkForTesting([](outlayer::SystemLogType, std::string_view) {});
        const auto made = std::filesystem::temp_directory_path() / ("settings-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace outlayer;
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    const auto file = folder() / "settings.json";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const auto settings = std::make_shared<SettingsFile>(file);
    const SettingsStore store(settings, "https://ol.example/api/v1");
    (void)store.baseURL();
    (void)store.refreshSlots();
    (void)store.launchAtLogin();
    (void)store.lastRefreshAt();
    (void)store.lastCatchUpAttemptAt();
    (void)store.lastPushReceivedAt();
    (void)store.menuBarDisplayMode();
    (void)store.unservableCards();
    (void)store.pendingDeviceCleanup();
    (void)store.lastAccountID();
    (void)store.clientLagRecord();
    return 0;
}
