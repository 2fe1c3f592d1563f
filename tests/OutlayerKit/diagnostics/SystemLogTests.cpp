#include "OutlayerKit/diagnostics/SystemLog.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace outlayer {
namespace {

// Points the log at a journal socket of the test's own for as long as it lives.
class JournalAt {
public:
    explicit JournalAt(const std::filesystem::path& path) { SystemLog::setJournalSocketForTesting(path.string()); }
    ~JournalAt() { SystemLog::setJournalSocketForTesting({}); }
    JournalAt(const JournalAt&) = delete;
    JournalAt& operator=(const JournalAt&) = delete;
};

// A datagram socket bound at a path, as the journal listens.
class ListeningJournal {
public:
    explicit ListeningJournal(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot listen at " << path;
        }
    }
    ~ListeningJournal() { close(); }
    ListeningJournal(const ListeningJournal&) = delete;
    ListeningJournal& operator=(const ListeningJournal&) = delete;

    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // The fields of the next entry, values in either of the native forms; empty when none came.
    std::map<std::string, std::string> nextEntry() const {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 5000) != 1) {
            return {};
        }
        std::string datagram(65536, '\0');
        const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), 0);
        datagram.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        std::map<std::string, std::string> fields;
        std::size_t at = 0;
        while (at < datagram.size()) {
            const std::size_t lineEnd = datagram.find('\n', at);
            const std::size_t equals = datagram.find('=', at);
            if (equals < lineEnd) {
                fields[datagram.substr(at, equals - at)] = datagram.substr(equals + 1, lineEnd - equals - 1);
                at = lineEnd + 1;
                continue;
            }
            std::uint64_t length = 0;
            for (int i = 7; i >= 0; --i) {
                length = (length << 8) | static_cast<unsigned char>(datagram[lineEnd + 1 + static_cast<std::size_t>(i)]);
            }
            fields[datagram.substr(at, lineEnd - at)] = datagram.substr(lineEnd + 9, length);
            at = lineEnd + 9 + length + 1;
        }
        return fields;
    }

private:
    int fd_;
};

// Everything written to standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() : file_(::memfd_create("stderr", MFD_CLOEXEC)), saved_(::dup(STDERR_FILENO)) {
        ::dup2(file_, STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(file_);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    std::string text() const {
        std::string content(static_cast<std::size_t>(::lseek(file_, 0, SEEK_END)), '\0');
        (void)::pread(file_, content.data(), content.size(), 0);
        return content;
    }

private:
    int file_;
    int saved_;
};

TEST(SystemLog, LinesGoToTheJournalWhenItsSocketTakesThem) {
    test::TemporaryDirectory dir;
    const auto socket = dir.path() / "journal.socket";
    const ListeningJournal journal(socket);
    const JournalAt pointed(socket);
    const StandardErrorCapture standardError;

    SystemLog::write(SystemLogType::standard, "settings saved");
    SystemLog::write(SystemLogType::error, "settings not saved:\ndisk full");

    const std::map<std::string, std::string> common = {
        {"SYSLOG_IDENTIFIER", "outlayer"},
        {"OUTLAYER_SUBSYSTEM", lifecycleLogger().subsystem()},
        {"OUTLAYER_CATEGORY", "lifecycle"}};
    auto expected = common;
    expected["MESSAGE"] = "settings saved";
    expected["PRIORITY"] = "5";
    EXPECT_EQ(journal.nextEntry(), expected);
    expected["MESSAGE"] = "settings not saved:\ndisk full";
    expected["PRIORITY"] = "3";
    EXPECT_EQ(journal.nextEntry(), expected);
    EXPECT_EQ(standardError.text(), "");
}

TEST(SystemLog, LinesGoToStandardErrorWhenTheJournalCannotBeReached) {
    test::TemporaryDirectory dir;
    const auto deserted = dir.path() / "deserted.socket";
    ListeningJournal(deserted).close();  // the socket file stays, nobody reads it
    const auto plainFile = dir.path() / "plain-file";
    test::writeFile(plainFile, "x");
    const std::vector<std::filesystem::path> unreachable = {
        dir.path() / "no-such-socket",
        deserted,
        plainFile,
        "/" + std::string(200, 'x'),  // longer than a socket address holds
    };
    for (const auto& path : unreachable) {
        SCOPED_TRACE(path.string());
        const JournalAt pointed(path);
        const StandardErrorCapture standardError;
        SystemLog::write(SystemLogType::error, "settings not saved: disk full");
        SystemLog::write(SystemLogType::standard, "refresh started");
        EXPECT_EQ(standardError.text(),
                  "outlayer[lifecycle] error: settings not saved: disk full\noutlayer[lifecycle] refresh started\n");
    }
}

}  // namespace
}  // namespace outlayer
