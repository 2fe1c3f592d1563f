#pragma once

#include "OutlayerKit/diagnostics/SystemLog.h"

#include "OutlayerKit/storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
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

// What may stand where a store keeps its file and must not stall or exhaust whoever reads it.
struct NoPlainStoreFile {
    const char* name;
    std::function<void(const std::filesystem::path&)> place;
};

inline const std::vector<NoPlainStoreFile>& noPlainStoreFiles() {
    static const std::vector<NoPlainStoreFile> kinds = {
        {"named pipe", [](const std::filesystem::path& file) { ::mkfifo(file.c_str(), 0600); }},
        {"link to /dev/zero", [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/zero", file); }},
        {"file past the read limit",
         [](const std::filesystem::path& file) {
             // Sparse: it costs no disk.
             const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             (void)::ftruncate(fd, static_cast<off_t>(AtomicFile::kReadLimit) + 1);
             ::close(fd);
         }},
    };
    return kinds;
}

// Runs `work` and says whether it ended within a few seconds. A reader left waiting on a named pipe
// at `file` is then let go by a writer that comes and leaves, so the test fails instead of hanging.
inline bool endsPromptly(const std::function<void()>& work, const std::filesystem::path& file) {
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        done.get();
        return true;
    }
    const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        ::close(writer);
    }
    done.get();
    return false;
}

}  // namespace outlayer::test
