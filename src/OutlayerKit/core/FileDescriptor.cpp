#include "OutlayerKit/core/FileDescriptor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace outlayer {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

int FileDescriptor::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int FileDescriptor::close() noexcept {
    if (fd_ < 0) {
        return 0;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
}

std::optional<std::string> readToEnd(int fd, std::size_t expectedSize, std::size_t limit) {
    // One byte past the limit tells a source that is too large; no more is ever held.
    const std::size_t most = limit < std::numeric_limits<std::size_t>::max() ? limit + 1 : limit;
    // Read straight into the text, sized for what is expected and one byte more, so a file of the
    // expected size ends in one read and nothing is copied as it grows.
    std::string content(std::min(std::max<std::size_t>(expectedSize + 1, 4096), most), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
        if (used == content.size()) {
            content.resize(std::min(content.size() * 2, most));
        }
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            content.resize(used);
            return content;
        }
        used += static_cast<std::size_t>(n);
    }
}

}  // namespace outlayer
