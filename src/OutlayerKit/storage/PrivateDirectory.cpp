#include "OutlayerKit/storage/PrivateDirectory.h"

#include "OutlayerKit/storage/FileError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace outlayer::PrivateDirectory {

void create(const std::filesystem::path& directory) {
    if (directory.empty()) {
        return;
    }
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            throwFileError(ENOTDIR, directory, "cannot use");
        }
        return;
    }
    if (errno != ENOENT) {
        throwFileError(errno, directory, "cannot use");
    }
    const std::filesystem::path parent = directory.parent_path();
    if (parent != directory) {
        create(parent);
    }
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        throwFileError(errno, directory, "cannot create");
    }
}

void createOwned(const std::filesystem::path& directory) {
    create(directory.parent_path());
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        throwFileError(errno, directory, "cannot create");
    }
    if (!claim(directory)) {
        throwFileError(EPERM, directory, "refusing a link or another user's folder at");
    }
}

bool claim(const std::filesystem::path& directory) {
    // Opened without following a link, so that a link planted under the name is refused, and the
    // mode set on what was checked.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                      ((info.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours;
}

}  // namespace outlayer::PrivateDirectory
