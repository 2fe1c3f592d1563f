#pragma once

#include "OutlayerKit/storage/DashboardSnapshot.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace outlayer {

class FileWriter;

// Keeps the last dashboard in one file, "dashboard-snapshot.json" in `directory`, so that after a
// restart the figures show at once. Saves are atomic: the file holds the old snapshot or the new one
// whole. A plain value; every call goes to the file.
class CacheStore {
public:
    static constexpr std::string_view fileName = "dashboard-snapshot.json";

    // $XDG_DATA_HOME/Outlayer (~/.local/share/Outlayer), or temporaryDirectory() without a home
    // folder. Creates nothing.
    static std::filesystem::path defaultDirectory();
    // This user's folder under the shared temporary folder: <tmp>/outlayer-<uid>/Outlayer. A store
    // there makes both folders 0700 and uses them only while they are real folders of this user.
    static std::filesystem::path temporaryDirectory();

    // Nothing: the default directory. Removes the temporary files that saves killed midway left in
    // the folder. With a writer, saveLater writes on the writer's thread.
    explicit CacheStore(std::optional<std::filesystem::path> directory = std::nullopt,
                        std::shared_ptr<FileWriter> writer = nullptr);

    const std::filesystem::path& directory() const noexcept { return directory_; }

    // The cached snapshot; nothing when the file is missing, unreadable or does not decode (the file
    // is then left for the next save to replace). Never throws.
    std::optional<DashboardSnapshot> load() const;

    // Creates the folder (and missing parents, 0700) and writes the file (0600) atomically. Throws
    // std::system_error or EncodingError (a number that is not finite); the old file is then unchanged.
    void save(const DashboardSnapshot& snapshot) const;

    // save, on the writer's thread when the store has one (a newer snapshot replaces one still
    // waiting), else at once. Failures are dropped: the next load writes the file again.
    void saveLater(DashboardSnapshot snapshot) const;

    // Removes the file; a file that is not there counts as removed. A snapshot still waiting to be
    // written is dropped first, and one being written is waited for, so none lands after this.
    // Throws std::system_error.
    void clear() const;

private:
    // Whether both folders of the temporary directory are this user's own; they are made 0700.
    bool temporaryFoldersAreOurs() const;

    // Creates the folders and writes the file; the same as save, without the store.
    static void write(const std::filesystem::path& directory, bool underTemporaryFolder,
                      const DashboardSnapshot& snapshot);

    std::filesystem::path directory_;
    // Under the shared temporary folder, where others could have put a folder or a link first.
    bool underTemporaryFolder_;
    std::shared_ptr<FileWriter> writer_;
};

}  // namespace outlayer
