#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/storage/SettingsDefaults.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

namespace outlayer {

class FileWriter;

// The settings' key-value store: one JSON file, read once when the store is made and kept in
// memory; every change writes the whole file again, atomically, mode 0600, in a folder made 0700.
// Each value is an object naming its kind ({"text": …}, {"data": base64}, {"bool": …},
// {"date": "…Z" with nanoseconds}, {"number": …}), so that it reads back as exactly that kind.
//
// A file that cannot be read is moved aside under a name with the time, and the store starts empty,
// so that the next change does not overwrite what it held. Temporary files that writers killed
// mid-save left beside the file are removed when the store is made. Failures are written to the system log;
// none reaches the caller. Safe to use from several threads. With a writer, a change returns at once
// and the file is written on the writer's thread; the store waits for its last write when it goes.
class SettingsFile final : public SettingsDefaults {
public:
    // $XDG_CONFIG_HOME/Outlayer/settings.json (~/.config/Outlayer/settings.json); empty when the
    // user has no home folder, and then nothing is saved.
    static std::filesystem::path defaultPath();

    explicit SettingsFile(std::filesystem::path file, std::shared_ptr<FileWriter> writer = nullptr);
    ~SettingsFile() override;
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    std::optional<SettingsValue> object(std::string_view key) const override;
    void set(std::string_view key, std::optional<SettingsValue> value) override;

    const std::filesystem::path& path() const noexcept { return file_; }

private:
    void load();
    void moveAside(const std::string& reason);
    void save(const std::string& text, std::uint64_t generation);

    const std::filesystem::path file_;
    const std::shared_ptr<FileWriter> writer_;

    mutable std::mutex mutex_;
    JSONObject entries_;
    std::uint64_t generation_ = 0;

    // Serialises the writes, so that an older state never lands after a newer one.
    std::mutex saveMutex_;
    std::uint64_t savedGeneration_ = 0;
};

}  // namespace outlayer
