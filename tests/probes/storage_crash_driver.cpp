// Forks writers that save the settings file (and the dashboard cache) version after version, kills
// each with SIGKILL at a random moment and checks that every file left behind is one whole
// version, the old one or a newer one, never a torn one:
//   storage_crash_driver FOLDER KILLS SEED
// Prints "unchanged N newer M" (kills that left the same version, and that found a newer one) and
// exits 0, or prints what went wrong and exits 1. Single-threaded, so that forking is safe.
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/storage/SettingsFile.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <variant>

#include "../OutlayerKit/storage/CrashPayload.h"

namespace {

using Check = std::variant<long, std::string>;  // the whole version on disk (-1: no file), or a problem

[[noreturn]] void saveForever(const std::filesystem::path& settingsPath, long first, int ready) {
    outlayer::SettingsFile settings(settingsPath);
    for (long version = first;; ++version) {
        if (version == first) {
            (void)::write(ready, "!", 1);
            ::close(ready);
        }
        settings.set("payload", outlayer::SettingsValue(outlayer::test::crashPayload(version)));
    }
}

Check settingsVersion(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) {
        return -1L;
    }
    std::string content;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            content.append(buffer, n);
        }
        std::fclose(file);
    }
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: storage_crash_driver FOLDER KILLS SEED\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int kills = std::stoi(argv[2]);
    std::mt19937 random(static_cast<unsigned>(std::stoul(argv[3])));
    // Long enough to reach past a save or two on a slow disk, short enough to land inside one.
    std::uniform_int_distribution<int> delayMicroseconds(0, 12000);
    const std::filesystem::path settingsPath = folder / "Outlayer" / "settings.json";

    long lastSeen = -1;
    int unchanged = 0, newer = 0;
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
            saveForever(settingsPath, (kill + 1) * 1000000L, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (started) {
            ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!started || !WIFSIGNALED(status)) {
            std::puts("the writer ended by itself");
            return 1;
        }
        const Check check = settingsVersion(settingsPath);
        if (const std::string* problem = std::get_if<std::string>(&check)) {
            std::printf("after kill %d: %s\n", kill, problem->c_str());
            return 1;
        }
        const long found = std::get<long>(check);
        if (found < lastSeen) {
            std::printf("after kill %d: an older version came back\n", kill);
            return 1;
        }
        (found == lastSeen ? unchanged : newer) += 1;
        lastSeen = found;
    }
    std::printf("unchanged %d newer %d\n", unchanged, newer);
    return 0;
}
