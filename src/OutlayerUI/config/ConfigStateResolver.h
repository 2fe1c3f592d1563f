#pragma once

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/storage/SecretRead.h"
#include "OutlayerUI/config/ConfigState.h"
#include "OutlayerUI/config/SecretPresence.h"

#include <optional>

// One pass of keyring reads turned into the configuration state, the two secrets' presence, the
// popover's root and whether a manual refresh may start.
namespace outlayer::ConfigStateResolver {

// What one pass of keyring reads found.
struct ConfigPass {
    ConfigState configState;
    SecretPresence apiKeyPresence;
    SecretPresence vaultPasswordPresence;

    friend bool operator==(const ConfigPass&, const ConfigPass&) = default;
};

// What the popover shows at its root.
class PopoverRoot {
public:
    enum class Case : unsigned char { keychainPrompt, setupPrompt, serviceList };

    static PopoverRoot keychainPrompt(KeychainFailureKind kind) noexcept { return PopoverRoot(Case::keychainPrompt, kind); }
    static PopoverRoot setupPrompt() noexcept { return PopoverRoot(Case::setupPrompt, std::nullopt); }
    static PopoverRoot serviceList() noexcept { return PopoverRoot(Case::serviceList, std::nullopt); }

    Case rootCase() const noexcept { return case_; }
    // keychainPrompt: why the keyring could not be read; none otherwise.
    std::optional<KeychainFailureKind> keychainFailure() const noexcept { return kind_; }

    friend bool operator==(const PopoverRoot&, const PopoverRoot&) = default;

private:
    PopoverRoot(Case rootCase, std::optional<KeychainFailureKind> kind) noexcept : case_(rootCase), kind_(kind) {}

    Case case_;
    std::optional<KeychainFailureKind> kind_;
};

// present is ready, absent needsAPIKey, a failed read keychainUnavailable with its kind.
ConfigState configState(const SecretRead& apiKeyRead, bool screenLocked) noexcept;

// The state from the API key, each secret's presence from its own read, one screen-lock flag for all.
ConfigPass resolve(const SecretRead& apiKeyRead, const SecretRead& vaultPasswordRead, bool screenLocked) noexcept;

// An unreadable keyring keeps the last saved figures on screen when there are any; a missing key
// always asks for one.
PopoverRoot popoverRoot(const ConfigState& configState, bool hasData) noexcept;

// Only when ready and no refresh is running.
bool canRefresh(const ConfigState& configState, bool isRefreshing) noexcept;

}  // namespace outlayer::ConfigStateResolver
