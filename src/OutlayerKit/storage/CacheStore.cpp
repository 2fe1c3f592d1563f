#include "OutlayerKit/storage/CacheStore.h"

#include "OutlayerKit/storage/FileWriter.h"

#include "OutlayerKit/storage/AtomicFile.h"
#include "OutlayerKit/storage/FileError.h"
#include "OutlayerKit/storage/PrivateDirectory.h"
#include "OutlayerKit/storage/UserDirectories.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace outlayer {

std::filesystem::path CacheStore::defaultDirectory() {
    const auto dataHome = UserDirectories::dataHome();
    return dataHome ? *dataHome / "Outlayer" : temporaryDirectory();
}

std::filesystem::path CacheStore::temporaryDirectory() {
    std::error_code ignored;
    std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
    if (base.empty()) {
        base = "/tmp";
    }
    return base / ("outlayer-" + std::to_string(::geteuid())) / "Outlayer";
}

CacheStore::CacheStore(std::optional<std::filesystem::path> directory, std::shared_ptr<FileWriter> writer)
    : directory_(directory ? std::move(*directory) : defaultDirectory()),
      underTemporaryFolder_(directory_ == temporaryDirectory()),
      writer_(std::move(writer)) {
    if (!underTemporaryFolder_ || temporaryFoldersAreOurs()) {
        AtomicFile::removeStaleTemporaries(directory_ / fileName);
    }
}

bool CacheStore::temporaryFoldersAreOurs() const {
    return PrivateDirectory::claim(directory_.parent_path()) && PrivateDirectory::claim(directory_);
}

std::optional<DashboardSnapshot> CacheStore::load() const {
    // Another user's folder, or a link put in place of ours, is not read.
    if (underTemporaryFolder_ && !temporaryFoldersAreOurs()) {
        return std::nullopt;
    }
    try {
        const std::optional<std::string> bytes = AtomicFile::read(directory_ / fileName);
        if (!bytes) {
            return std::nullopt;
        }
        return decodeJSON<DashboardSnapshot>(*bytes);
    } catch (const std::system_error&) {
        return std::nullopt;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

void CacheStore::write(const std::filesystem::path& directory, bool underTemporaryFolder,
                       const DashboardSnapshot& snapshot) {
    if (underTemporaryFolder) {
        PrivateDirectory::createOwned(directory.parent_path());
        PrivateDirectory::createOwned(directory);
    } else {
        PrivateDirectory::create(directory);
    }
    AtomicFile::write(directory / fileName, encodeJSON(snapshot));
}

void CacheStore::save(const DashboardSnapshot& snapshot) const { write(directory_, underTemporaryFolder_, snapshot); }

void CacheStore::saveLater(DashboardSnapshot snapshot) const {
    if (!writer_) {
        try {
            save(snapshot);
        } catch (...) {
            // The figures are on screen; the next load writes the file again.
        }
        return;
    }
    // The job holds what it writes and where, not the store: it may outlive the store.
    writer_->submit(directory_ / fileName, [directory = directory_, underTemporaryFolder = underTemporaryFolder_,
                                            snapshot = std::move(snapshot)] {
        write(directory, underTemporaryFolder, snapshot);
    });
}

void CacheStore::clear() const {
    if (writer_) {
        writer_->cancel(directory_ / fileName);
    }
    // Nothing of ours can be in a temporary folder that is not ours.
    if (underTemporaryFolder_ && !temporaryFoldersAreOurs()) {
        return;
    }
    const std::filesystem::path file = directory_ / fileName;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
        throwFileError(errno, file, "cannot remove");
    }
}

}  // namespace outlayer
