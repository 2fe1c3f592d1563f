#pragma once

#include "Outlayer/popover/FullPageNotice.h"

#include <functional>

namespace outlayer {

// Shown whenever no API key is saved, cached figures or not: where to get a key, and the way to
// Settings.
class SetupPromptView final : public FullPageNotice {
    Q_OBJECT

public:
    explicit SetupPromptView(std::function<void()> openSettings, QWidget* parent = nullptr);
};

}  // namespace outlayer
