#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace outlayer {

// How loud a system-log line is: the usual narration, or a failure someone should look at.
enum class SystemLogType { standard, error };

// A line to the system log under one subsystem and category: the systemd journal (one datagram to its
// socket, in the journal's native form, with the fields OUTLAYER_SUBSYSTEM and OUTLAYER_CATEGORY), or
// standard error for every line the journal's socket does not take.
class SystemLogger {
public:
    SystemLogger(std::string subsystem, std::string category)
        : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

    const std::string& subsystem() const noexcept { return subsystem_; }
    const std::string& category() const noexcept { return category_; }

    void write(SystemLogType type, std::string_view message) const;

private:
    std::string subsystem_;
    std::string category_;
};

// The process's logger for the category "lifecycle" under the build's log subsystem (the bundle
// identifier of a known build, the unrecognized namespace otherwise); made once, on first use.
const SystemLogger& lifecycleLogger();

// The process's line to the system log through lifecycleLogger(). Every line is public: callers pass no secret, URL query,
// response body or file content, only fixed texts, codes, counts and file names of our own.
namespace SystemLog {

void write(SystemLogType type, std::string_view message);

// Tests watch the lines through this instead of the journal; an empty sink restores the journal.
using Sink = std::function<void(SystemLogType, std::string_view)>;
void setSinkForTesting(Sink sink);

// Tests point the journal's socket elsewhere; an empty path restores the standard one.
void setJournalSocketForTesting(std::string path);

}  // namespace SystemLog

}  // namespace outlayer
