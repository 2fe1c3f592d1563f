#pragma once

#include "OutlayerKit/storage/KeychainError.h"

#include <string_view>

// The symbol drawn next to the keyring texts in the popover and the settings window.
namespace outlayer::KeychainFailureSymbol {

// "lock" for a locked screen, "exclamationmark.triangle" otherwise.
std::string_view name(KeychainFailureKind kind) noexcept;

}  // namespace outlayer::KeychainFailureSymbol
