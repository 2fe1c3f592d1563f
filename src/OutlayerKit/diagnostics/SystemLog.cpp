#include "OutlayerKit/diagnostics/SystemLog.h"

#include "OutlayerKit/diagnostics/BuildVariant.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace outlayer {

namespace {

constexpr const char* standardJournalSocket = "/run/systemd/journal/socket";

struct Settings {
    std::mutex mutex;
    SystemLog::Sink sink;
    std::string journalSocket = standardJournalSocket;
};

Settings& settings() {
    static Settings instance;
    return instance;
}

void appendField(std::string& entry, std::string_view name, std::string_view value) {
    entry.append(name);
    if (value.find('\n') == std::string_view::npos) {
        entry.push_back('=');
        entry.append(value);
    } else {
        // A value with a line break goes with its length in front: 64 bits, little-endian.
        entry.push_back('\n');
        std::uint64_t length = value.size();
        for (int i = 0; i < 8; ++i) {
            entry.push_back(static_cast<char>(length & 0xFF));
            length >>= 8;
        }
        entry.append(value);
    }
    entry.push_back('\n');
}

// Sends the entry as one datagram in the journal's native form. False when the journal cannot be
// reached: no socket there (containers, CI, some desktops), nobody listening, or the line refused.
bool sendToJournal(const std::string& socketPath, const SystemLogger& logger, SystemLogType type,
                   std::string_view message) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    std::string entry;
    appendField(entry, "MESSAGE", message);
    appendField(entry, "PRIORITY", std::to_string(type == SystemLogType::error ? LOG_ERR : LOG_NOTICE));
    appendField(entry, "SYSLOG_IDENTIFIER", "outlayer");
    appendField(entry, "OUTLAYER_SUBSYSTEM", logger.subsystem());
    appendField(entry, "OUTLAYER_CATEGORY", logger.category());

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const ssize_t sent = ::sendto(fd, entry.data(), entry.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                                  sizeof address);
    ::close(fd);
    return sent == static_cast<ssize_t>(entry.size());
}

void writeToStandardError(const SystemLogger& logger, SystemLogType type, std::string_view message) {
    std::string line = "outlayer[" + logger.category() + (type == SystemLogType::error ? "] error: " : "] ");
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

void SystemLogger::write(SystemLogType type, std::string_view message) const {
    SystemLog::Sink sink;
    std::string journalSocket;
    {
        std::lock_guard lock(settings().mutex);
        sink = settings().sink;
        journalSocket = settings().journalSocket;
    }
    if (sink) {
        sink(type, message);
        return;
    }
    // Whether the line reached the journal decides, not whether a library call claimed success: a
    // journal that is not there must not swallow the line.
    if (!sendToJournal(journalSocket, *this, type, message)) {
        writeToStandardError(*this, type, message);
    }
}

const SystemLogger& lifecycleLogger() {
    static const SystemLogger logger(logSubsystem(InfoPlist::main().bundleIdentifier()), "lifecycle");
    return logger;
}

namespace SystemLog {

void write(SystemLogType type, std::string_view message) { lifecycleLogger().write(type, message); }

void setSinkForTesting(Sink sink) {
    std::lock_guard lock(settings().mutex);
    settings().sink = std::move(sink);
}

void setJournalSocketForTesting(std::string path) {
    std::lock_guard lock(settings().mutex);
    settings().journalSocket = path.empty() ? std::string(standardJournalSocket) : std::move(path);
}

}  // namespace SystemLog

}  // namespace outlayer
