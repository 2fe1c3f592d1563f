#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace outlayer {

// How loud a system-log line is: the usual narration, or a failure someone should look at.
enum class SystemLogType { standard, error };

// The process's line to the system log: the systemd journal under the category "lifecycle" (one
// datagram to its socket, in the journal's native form), or standard error for every line the
// journal's socket does not take. Every line is public: callers pass no secret, URL query, response
// body or file content, only fixed texts, codes, counts and file names of our own.
namespace SystemLog {

void write(SystemLogType type, std::string_view message);

// Tests watch the lines through this instead of the journal; an empty sink restores the journal.
using Sink = std::function<void(SystemLogType, std::string_view)>;
void setSinkForTesting(Sink sink);

// Tests point the journal's socket elsewhere; an empty path restores the standard one.
void setJournalSocketForTesting(std::string path);

}  // namespace SystemLog

}  // namespace outlayer
