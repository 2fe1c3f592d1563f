#pragma once

#include "Outlayer/popover/FullPageNotice.h"

#include "OutlayerKit/storage/KeychainError.h"

#include <functional>

namespace outlayer {

// Shown when the keyring cannot be read and there are no saved figures to show, with a text that
// depends on why.
class KeychainUnavailableView final : public FullPageNotice {
    Q_OBJECT

public:
    KeychainUnavailableView(KeychainFailureKind kind, std::function<void()> openSettings, QWidget* parent = nullptr);

    KeychainFailureKind kind() const { return kind_; }

private:
    KeychainFailureKind kind_;
};

}  // namespace outlayer
