#include "OutlayerKit/storage/PrivateDirectory.h"

#include "OutlayerKit/storage/FileError.h"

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
    if (!isOwned(directory)) {
        throwFileError(EPERM, directory, "refusing a link or another user's folder at");
    }
}

bool isOwned(const std::filesystem::path& directory) {
    // lstat, so that a link planted under the name is seen as a link and not followed.
    struct stat info {};
    return ::lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace outlayer::PrivateDirectory
