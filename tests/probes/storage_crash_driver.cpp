// Forks writers that save the settings file and the dashboard cache, one after the other, version
// after version; kills each with SIGKILL at a random moment and checks that both files left behind
// are whole versions, the old one or a newer one, never a torn one. Half the kills come at a random
// moment after the writer has started, the other half at a random moment after it has reported its
// first cache save done, so that kills after a save come up however slow saves are here:
//   storage_crash_driver FOLDER KILLS SEED
// Prints "settings unchanged A newer B cache unchanged C newer D" (per file, the kills that left the
// version before and those that found a newer one) and exits 0, or prints what went wrong and exits
// 1. Also fails when stores that start again leave temporary files behind. Single-threaded, so that
// forking is safe.
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/storage/CacheStore.h"
#include "OutlayerKit/storage/SettingsFile.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <variant>

#include "../OutlayerKit/storage/CrashPayload.h"

namespace {

using Check = std::variant<long, std::string>;  // the whole version on disk (-1: no file), or a problem

outlayer::DashboardSnapshot snapshotFor(long version) {
    outlayer::DashboardSnapshot snapshot;
    outlayer::ProviderInfo provider;
    provider.id = std::to_string(version);
    provider.displayName = outlayer::test::crashPayload(version);
    snapshot.providers.push_back(std::move(provider));
    return snapshot;
}

// Writes "!" to `progress` before the first save and "s" once the first cache save is done; the
// driver may have stopped listening by then, which must not end the writer.
[[noreturn]] void saveForever(const std::filesystem::path& folder, long first, int progress) {
    ::signal(SIGPIPE, SIG_IGN);
    outlayer::SettingsFile settings(folder / "config" / "settings.json");
    const outlayer::CacheStore cache(folder / "data");
    (void)::write(progress, "!", 1);
    for (long version = first;; ++version) {
        settings.set("payload", outlayer::SettingsValue(outlayer::test::crashPayload(version)));
        cache.save(snapshotFor(version));
        if (version == first) {
            (void)::write(progress, "s", 1);
            ::close(progress);
        }
    }
}

std::string contentOf(const std::filesystem::path& path) {
    std::string content;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            content.append(buffer, n);
        }
        std::fclose(file);
    }
    return content;
}

Check settingsVersion(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "config" / "settings.json";
    if (!std::filesystem::exists(path)) {
        return -1L;
    }
    const std::string content = contentOf(path);
    try {
        outlayer::parseJSON(content);
    } catch (const outlayer::JSONParseError& error) {
        return "torn settings file (" + std::string(error.what()) + ", " + std::to_string(content.size()) + " bytes)";
    }
    const auto text = outlayer::SettingsFile(path).string("payload");
    if (!text) {
        return std::string("settings file without its payload");
    }
    const long version = std::stol(*text);
    if (*text != outlayer::test::crashPayload(version)) {
        return std::string("settings file with a mixed payload");
    }
    return version;
}

Check cacheVersion(const std::filesystem::path& folder) {
    const outlayer::CacheStore cache(folder / "data");
    if (!std::filesystem::exists(cache.directory() / outlayer::CacheStore::fileName)) {
        return -1L;
    }
    const auto snapshot = cache.load();
    if (!snapshot) {
        return "torn cache file (" + std::to_string(contentOf(cache.directory() / outlayer::CacheStore::fileName).size()) +
               " bytes)";
    }
    if (snapshot->providers.size() != 1) {
        return std::string("cache file with another snapshot");
    }
    const long version = std::stol(snapshot->providers.front().id);
    if (*snapshot != snapshotFor(version)) {
        return std::string("cache file with a mixed snapshot");
    }
    return version;
}

struct Tally {
    long lastSeen = -1;
    int unchanged = 0;
    int newer = 0;

    // Whether the version fits: the one before the kill, or a newer one.
    bool take(long found) {
        if (found < lastSeen) {
            return false;
        }
        (found == lastSeen ? unchanged : newer) += 1;
        lastSeen = found;
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: storage_crash_driver FOLDER KILLS SEED\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int kills = std::stoi(argv[2]);
    std::mt19937 random(static_cast<unsigned>(std::stoul(argv[3])));
    // The longest wait before a kill adapts to how long saves take here (a slow disk, a sanitizer,
    // a busy machine), so that about half the kills timed from the start come before the first
    // cache save is done and half after it.
    double longestDelay = 12000;

    Tally settings, cache;
    for (int kill = 0; kill < kills; ++kill) {
        int ready[2];
        if (::pipe(ready) != 0) {
            std::puts("cannot make a pipe");
            return 1;
        }
        const pid_t child = ::fork();
        if (child < 0) {
            std::puts("cannot fork");
            return 1;
        }
        if (child == 0) {
            ::close(ready[0]);
            saveForever(folder, (kill + 1) * 1000000L, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        bool started = ::read(ready[0], &byte, 1) == 1;
        const bool afterFirstSave = std::bernoulli_distribution(0.5)(random);
        if (started && afterFirstSave) {
            started = ::read(ready[0], &byte, 1) == 1;
        }
        ::close(ready[0]);
        if (started) {
            ::usleep(static_cast<useconds_t>(std::uniform_real_distribution<double>(0, longestDelay)(random)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!started || !WIFSIGNALED(status)) {
            std::puts("the writer ended by itself");
            return 1;
        }
        const long cacheBefore = cache.lastSeen;
        for (const auto& [name, tally, check] : {std::tuple{"settings", &settings, settingsVersion(folder)},
                                                 std::tuple{"cache", &cache, cacheVersion(folder)}}) {
            if (const std::string* problem = std::get_if<std::string>(&check)) {
                std::printf("after kill %d: %s\n", kill, problem->c_str());
                return 1;
            }
            if (!tally->take(std::get<long>(check))) {
                std::printf("after kill %d: an older %s version came back\n", kill, name);
                return 1;
            }
        }
        if (!afterFirstSave) {
            longestDelay = std::clamp(longestDelay * (cache.lastSeen != cacheBefore ? 0.95 : 1.05), 500.0, 2000000.0);
        }
    }
    // Stores that start remove the temporary files killed writers left, so none pile up.
    outlayer::SettingsFile restartedSettings(folder / "config" / "settings.json");
    const outlayer::CacheStore restartedCache(folder / "data");
    int leftovers = 0;
    for (const char* sub : {"config", "data"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder / sub)) {
            leftovers += entry.path().filename().string().starts_with('.') ? 1 : 0;
        }
    }
    if (leftovers > 0) {
        std::printf("%d temporary files left behind after a restart\n", leftovers);
        return 1;
    }
    std::printf("settings unchanged %d newer %d cache unchanged %d newer %d\n", settings.unchanged, settings.newer,
                cache.unchanged, cache.newer);
    return 0;
}
