#include "OutlayerKit/crashreport/ReportQueue.h"

#include "OutlayerKit/storage/AtomicFile.h"
#include "OutlayerKit/storage/PrivateDirectory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace outlayer {

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& directory, const char* step) {
    throw std::system_error(error, std::generic_category(), std::string(step) + " " + directory.string());
}

}  // namespace

void ReportQueue::Claim::remove() {
    // Only the file this claim holds: a file written under the same name since then stays.
    struct stat held {};
    struct stat named {};
    if (::fstat(file_.get(), &held) == 0 && ::fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
        ::unlinkat(directory_, name_.c_str(), 0);
    }
}

ReportQueue::ReportQueue(std::filesystem::path directory, std::size_t maximumEnvelopes)
    : directory_(std::move(directory)), maximumEnvelopes_(maximumEnvelopes) {
    PrivateDirectory::create(directory_);
    directoryFD_ = FileDescriptor(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directoryFD_.isOpen()) {
        fail(errno, directory_, "cannot open");
    }
    struct stat info {};
    if (::fstat(directoryFD_.get(), &info) != 0) {
        fail(errno, directory_, "cannot use");
    }
    if (info.st_uid != ::geteuid()) {
        fail(EPERM, directory_, "refusing another user's folder at");
    }
    if ((info.st_mode & 07777) != 0700 && ::fchmod(directoryFD_.get(), 0700) != 0) {
        fail(errno, directory_, "cannot set the mode of");
    }
}

std::string ReportQueue::add(std::string_view envelope, std::chrono::system_clock::time_point time,
                             std::string_view id) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    std::string stamp = std::to_string(std::max<long long>(milliseconds, 0));
    stamp.insert(0, stamp.size() < 16 ? 16 - stamp.size() : 0, '0');
    std::string name = stamp + "-" + std::string(id) + std::string(envelopeSuffix);
    AtomicFile::write(directory_ / name, envelope);

    const std::vector<std::string> queued = names(envelopeSuffix);
    std::size_t left = queued.size();
    for (auto oldest = queued.begin(); left > maximumEnvelopes_ && oldest != queued.end(); ++oldest) {
        if (*oldest == name) {
            continue;
        }
        if (std::optional<Claim> held = claim(*oldest)) {
            held->remove();
            --left;
        }
    }
    return name;
}

std::vector<std::string> ReportQueue::names(std::string_view suffix) const {
    std::vector<std::string> result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with('.') && name.ends_with(suffix)) {
            result.push_back(std::move(name));
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<ReportQueue::Claim> ReportQueue::claim(const std::string& name) const {
    FileDescriptor file(::openat(directoryFD_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt;
    }
    // Deleted between opening and locking: its holder has sent it.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink == 0) {
        return std::nullopt;
    }
    std::optional<std::string> content = readToEnd(file.get());
    if (!content) {
        return std::nullopt;
    }
    return Claim(directoryFD_.get(), name, std::move(file), std::move(*content));
}

}  // namespace outlayer
