#pragma once

#include "OutlayerKit/diagnostics/SystemLog.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace outlayer::test {

// Collects the system-log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        SystemLog::setSinkForTesting([this](SystemLogType type, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.push_back((type == SystemLogType::error ? "error: " : "") + std::string(line));
        });
    }
    ~LogCapture() { SystemLog::setSinkForTesting({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Sets (or, with nothing, unsets) an environment variable and restores it afterwards.
class EnvironmentOverride {
public:
    EnvironmentOverride(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        apply(value);
    }
    ~EnvironmentOverride() { apply(old_); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> old_;
};

// The permission bits of a file or folder, not following a link.
inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return 0xffff;
    }
    return info.st_mode & 07777;
}

}  // namespace outlayer::test
