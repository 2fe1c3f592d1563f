#include "OutlayerKit/storage/AtomicFile.h"

#include "OutlayerKit/storage/FileError.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace outlayer::AtomicFile {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const noexcept { return fd_; }
    // Closing reports the last write-back error on some file systems, so it is checked.
    int close() noexcept {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

std::string temporaryName(const std::string& name) {
    std::array<std::uint8_t, 6> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string result = "." + name + ".";
    for (const std::uint8_t byte : random) {
        result.push_back(hex[byte >> 4]);
        result.push_back(hex[byte & 0x0f]);
    }
    return result;
}

}  // namespace

void write(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path directoryPath = file.has_parent_path() ? file.parent_path() : ".";
    const std::string name = file.filename().string();
    Descriptor directory(::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        throwFileError(errno, directoryPath, "cannot open folder");
    }

    std::string tempName;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        tempName = temporaryName(name);
        fd = ::openat(directory.get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || attempt > 8)) {
            throwFileError(errno, file, "cannot create a temporary file for");
        }
    }
    Descriptor temp(fd);
    const auto discard = [&](int error, const char* step) {
        ::unlinkat(directory.get(), tempName.c_str(), 0);
        throwFileError(error, file, step);
    };

    // The umask may have taken bits away; the file is the user's alone whatever it is.
    if (::fchmod(temp.get(), 0600) != 0) {
        discard(errno, "cannot set the mode of");
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(temp.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            discard(errno, "cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(temp.get()) != 0) {
        discard(errno, "cannot flush");
    }
    if (temp.close() != 0) {
        discard(errno, "cannot write");
    }
    if (::renameat(directory.get(), tempName.c_str(), directory.get(), name.c_str()) != 0) {
        discard(errno, "cannot replace");
    }
    // The rename itself lives in the folder; without this a power loss could bring the old file back.
    ::fsync(directory.get());
}

std::optional<std::string> read(const std::filesystem::path& file) {
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throwFileError(errno, file, "cannot open");
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throwFileError(errno, file, "cannot read");
    }
    if (S_ISDIR(info.st_mode)) {
        throwFileError(EISDIR, file, "cannot read");
    }
    std::string content;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwFileError(errno, file, "cannot read");
        }
        if (n == 0) {
            break;
        }
        content.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return content;
}

}  // namespace outlayer::AtomicFile
