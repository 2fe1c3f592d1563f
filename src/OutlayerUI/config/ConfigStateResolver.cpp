/*
 * Turns keyring reads into the configuration state and the popover's root, and gates a manual
 * refresh on that state. resolve builds the state with configState and takes each secret's
 * presence from its own read, using one screen-lock flag for all. popoverRoot and canRefresh then
 * read only that state.
 */
#include "OutlayerUI/config/ConfigStateResolver.h"

namespace outlayer::ConfigStateResolver {

ConfigState configState(const SecretRead& apiKeyRead, bool screenLocked) noexcept {
    switch (apiKeyRead.kind()) {
    case SecretRead::Kind::present:
        return ConfigState::ready();
    case SecretRead::Kind::absent:
        return ConfigState::needsAPIKey();
    case SecretRead::Kind::failed:
        break;
    }
    // Only a failed read reaches this line. The screen-lock flag is passed with the error, so the
    // same error can be classified differently while the screen is locked.
    return ConfigState::keychainUnavailable(KeychainFailureKind::classify(apiKeyRead.error(), screenLocked));
}

ConfigPass resolve(const SecretRead& apiKeyRead, const SecretRead& vaultPasswordRead, bool screenLocked) noexcept {
    return ConfigPass{configState(apiKeyRead, screenLocked), SecretPresence::fromRead(apiKeyRead, screenLocked),
                      SecretPresence::fromRead(vaultPasswordRead, screenLocked)};
}

PopoverRoot popoverRoot(const ConfigState& configState, bool hasData) noexcept {
    switch (configState.stateCase()) {
    case ConfigState::Case::keychainUnavailable:
        // With saved figures the service list stays on screen instead of the prompt. Without them,
        // the prompt shows the failure kind, or unexpected when none is stored.
        if (hasData) {
            return PopoverRoot::serviceList();
        }
        return PopoverRoot::keychainPrompt(configState.keychainFailure().value_or(KeychainFailureKind::unexpected));
    case ConfigState::Case::needsAPIKey:
        return PopoverRoot::setupPrompt();
    case ConfigState::Case::ready:
        break;
    }
    return PopoverRoot::serviceList();
}

bool canRefresh(const ConfigState& configState, bool isRefreshing) noexcept {
    // keychainUnavailable and needsAPIKey both block a refresh even when none is running.
    return configState.stateCase() == ConfigState::Case::ready && !isRefreshing;
}

}  // namespace outlayer::ConfigStateResolver
