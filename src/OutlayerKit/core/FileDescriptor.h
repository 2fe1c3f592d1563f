#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace outlayer {

// An open file descriptor, closed with the object.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const noexcept { return fd_; }
    bool isOpen() const noexcept { return fd_ >= 0; }
    int release() noexcept;
    // Closing reports the last write-back error on some file systems, so callers that wrote check it.
    int close() noexcept;

private:
    int fd_;
};

// Everything left to read from the descriptor; nothing when a read fails (errno tells why) or when
// there is more than `limit` bytes (errno EFBIG), so an endless source cannot exhaust memory.
// `expectedSize`, when known, is reserved up front so a large file is not copied as the text grows.
std::optional<std::string> readToEnd(int fd, std::size_t expectedSize = 0,
                                     std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace outlayer
