/*
 * Derives the log code and the API key's presence from the state's case and its keyring failure
 * kind.
 */
#include "OutlayerUI/config/ConfigState.h"

namespace outlayer {

std::string_view ConfigState::logCode() const noexcept {
    switch (case_) {
    case Case::keychainUnavailable:
        // Only lockedScreen gets its own code. Every other kind, and a missing kind, logs
        // keychain-unavailable.
        return kind_ == KeychainFailureKind::lockedScreen ? "keychain-locked" : "keychain-unavailable";
    case Case::needsAPIKey:
        return "needs-api-key";
    case Case::ready:
        break;
    }
    return "ready";
}

SecretPresence ConfigState::apiKeyPresence() const noexcept {
    switch (case_) {
    case Case::keychainUnavailable:
        // A missing kind falls back to unexpected, so the cannotCheck returned here always carries
        // a kind.
        return SecretPresence::cannotCheck(kind_.value_or(KeychainFailureKind::unexpected));
    case Case::needsAPIKey:
        return SecretPresence::notSet();
    case Case::ready:
        break;
    }
    return SecretPresence::set();
}

}  // namespace outlayer
