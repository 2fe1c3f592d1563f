#include "OutlayerKit/storage/UserDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace outlayer::UserDirectories {

namespace {

// Relative values are ignored, as the base-directory convention asks.
std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> home() {
    if (auto path = absoluteFromEnvironment("HOME")) {
        return path;
    }
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> configHome() {
    if (auto path = absoluteFromEnvironment("XDG_CONFIG_HOME")) {
        return path;
    }
    if (auto base = home()) {
        return *base / ".config";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> dataHome() {
    if (auto path = absoluteFromEnvironment("XDG_DATA_HOME")) {
        return path;
    }
    if (auto base = home()) {
        return *base / ".local" / "share";
    }
    return std::nullopt;
}

}  // namespace outlayer::UserDirectories
