#include "OutlayerKit/diagnostics/SystemLog.h"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace outlayer::SystemLog {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Sink& testSink() {
    static Sink sink;
    return sink;
}

void writeToStandardError(SystemLogType type, std::string_view message) {
    std::string line = type == SystemLogType::error ? "outlayer[lifecycle] error: " : "outlayer[lifecycle] ";
    line.append(message);
    line.push_back('\n');
    // One write call so lines of concurrent callers don't interleave.
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) {
            return;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void write(SystemLogType type, std::string_view message) {
    Sink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = testSink();
    }
    if (sink) {
        sink(type, message);
        return;
    }
    const int priority = type == SystemLogType::error ? LOG_ERR : LOG_NOTICE;
    const std::string text(message);
    // The message goes as a field of its own, never as a format string.
    const int sent = sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", priority,
                                     "SYSLOG_IDENTIFIER=outlayer", "OUTLAYER_CATEGORY=lifecycle", nullptr);
    if (sent < 0) {
        writeToStandardError(type, message);
    }
}

void setSinkForTesting(Sink sink) {
    std::lock_guard lock(sinkMutex());
    testSink() = std::move(sink);
}

}  // namespace outlayer::SystemLog
