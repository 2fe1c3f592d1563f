#pragma once

#include "OutlayerKit/storage/KeychainError.h"

#include <string_view>

// The refresh status line: progress, the end of a run, the card issues it leaves, the popover's footer.
namespace outlayer::RefreshStatusText {

// Shown when a scheduled refresh is skipped because a secret is missing.
inline constexpr std::string_view scheduledSkipMissingSecrets =
    "Skipped scheduled refresh — add your API key and vault password in Settings.";

// Shown when a scheduled refresh is skipped because the keyring could not be read.
std::string_view scheduledSkipKeychain(KeychainFailureKind kind) noexcept;

}  // namespace outlayer::RefreshStatusText
