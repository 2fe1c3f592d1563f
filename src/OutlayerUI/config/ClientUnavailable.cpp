/*
 * Maps why no client can be built onto a configuration state. A keyring failure and a missing key
 * carry over; a rejected base URL gives none.
 */
#include "OutlayerUI/config/ClientUnavailable.h"

namespace outlayer {

std::optional<ConfigState> ClientUnavailable::configState() const noexcept {
    switch (case_) {
    case Case::keychainUnavailable:
        // A keyring case with no stored kind falls back to unexpected.
        return ConfigState::keychainUnavailable(kind_.value_or(KeychainFailureKind::unexpected));
    case Case::needsAPIKey:
        return ConfigState::needsAPIKey();
    case Case::baseURLRejected:
        break;
    }
    return std::nullopt;
}

}  // namespace outlayer
