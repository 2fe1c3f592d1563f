#pragma once

#include "FakeSettingsOperations.h"
#include "ManualExecutor.h"

#include "Outlayer/settings/FieldStatus.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "OutlayerKit/storage/SettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>

namespace outlayer {

inline void PrintTo(const FieldStatus& status, std::ostream* out) {
    static constexpr const char* names[] = {"failure", "idle", "verifying", "success"};
    *out << names[static_cast<int>(status.statusCase())];
    if (status.is(FieldStatus::Case::failure)) {
        *out << "(\"" << status.message() << "\")";
    }
}

namespace testing {

inline constexpr const char* storedBaseURL = "https://api.example.com/api/v1";

// A settings file in a folder of its own, the fake application state and a manual executor.
struct SettingsFixture {
    QTemporaryDir folder;
    std::filesystem::path settingsPath = std::filesystem::path(folder.path().toStdString()) / "settings.json";
    std::shared_ptr<SettingsFile> file = std::make_shared<SettingsFile>(settingsPath);
    SettingsStore store{file, storedBaseURL};
    FakeSettingsOperations appState;
    ManualExecutor executor;

    // Whatever the test left waiting ends here, after the objects under test are gone.
    ~SettingsFixture() { appState.answerAllWaiting(); }
};

}  // namespace testing
}  // namespace outlayer
