#include "OutlayerKit/storage/AtomicFile.h"

#include "OutlayerKit/core/FileDescriptor.h"
#include "OutlayerKit/storage/FileError.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace outlayer::AtomicFile {

namespace {

constexpr std::size_t kRandomBytes = 6;

// ".<name>.<12 lower-case hex digits>": the temporary files of `write`, and nothing else.
bool isTemporaryNameFor(std::string_view candidate, std::string_view name) {
    if (candidate.size() != name.size() + 2 + 2 * kRandomBytes || !candidate.starts_with('.') ||
        candidate.substr(1, name.size()) != name || candidate[name.size() + 1] != '.') {
        return false;
    }
    const std::string_view digits = candidate.substr(name.size() + 2);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string temporaryName(const std::string& name) {
    std::array<std::uint8_t, kRandomBytes> random{};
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

// Opens `name` (relative to `directoryFD`) for reading, without waiting on a named pipe or a device,
// and keeps it only when it is a plain file; otherwise an unopened descriptor with errno saying why.
FileDescriptor openPlainFile(int directoryFD, const char* name, int flags, struct stat& info) {
    FileDescriptor fd(::openat(directoryFD, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags));
    if (fd.get() < 0) {
        return fd;
    }
    const int error = ::fstat(fd.get(), &info) != 0 ? errno
                      : S_ISREG(info.st_mode)        ? 0
                      : S_ISDIR(info.st_mode)        ? EISDIR
                                                     : EINVAL;
    if (error == 0) {
        return fd;
    }
    fd.close();
    errno = error;
    return FileDescriptor();
}

}  // namespace

void write(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path directoryPath = file.has_parent_path() ? file.parent_path() : ".";
    const std::string name = file.filename().string();
    FileDescriptor directory(::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    FileDescriptor temp(fd);
    const auto discard = [&](int error, const char* step) {
        ::unlinkat(directory.get(), tempName.c_str(), 0);
        throwFileError(error, file, step);
    };
    // Held while the file is being written; a writer that is killed lets go of it.
    ::flock(temp.get(), LOCK_EX | LOCK_NB);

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
    // The lock lives as long as some descriptor of the file is open: this one holds it across the
    // rename, so that a store starting meanwhile never takes the file for a killed writer's.
    const FileDescriptor lockHolder(::dup(temp.get()));
    if (temp.close() != 0) {
        discard(errno, "cannot write");
    }
    if (::renameat(directory.get(), tempName.c_str(), directory.get(), name.c_str()) != 0) {
        discard(errno, "cannot replace");
    }
    // The rename itself lives in the folder; without this a power loss could bring the old file back.
    ::fsync(directory.get());
}

void removeStaleTemporaries(const std::filesystem::path& file) noexcept {
    const std::filesystem::path directoryPath = file.has_parent_path() ? file.parent_path() : ".";
    const std::string name = file.filename().string();
    const int directoryFD = ::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFD < 0) {
        return;
    }
    DIR* listing = ::fdopendir(directoryFD);
    if (listing == nullptr) {
        ::close(directoryFD);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryNameFor(entry->d_name, name)) {
            continue;
        }
        struct stat info {};
        const FileDescriptor candidate = openPlainFile(directoryFD, entry->d_name, O_NOFOLLOW, info);
        // Only our own plain files, and only those no live writer holds.
        if (candidate.get() >= 0 && info.st_uid == ::geteuid() && ::flock(candidate.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(directoryFD, entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

std::optional<std::string> read(const std::filesystem::path& file) {
    struct stat info {};
    const FileDescriptor fd = openPlainFile(AT_FDCWD, file.c_str(), 0, info);
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throwFileError(errno, file, "cannot read");
    }
    if (info.st_size > static_cast<off_t>(kReadLimit)) {
        throwFileError(EFBIG, file, "cannot read");
    }
    std::optional<std::string> content =
        readToEnd(fd.get(), static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), kReadLimit);
    if (!content) {
        throwFileError(errno, file, "cannot read");
    }
    return content;
}

}  // namespace outlayer::AtomicFile
