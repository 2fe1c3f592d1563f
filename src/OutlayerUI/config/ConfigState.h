#pragma once

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerUI/config/SecretPresence.h"

#include <optional>
#include <string_view>

namespace outlayer {

// Whether the application can talk to the service at all. Only the API key decides it.
class ConfigState {
public:
    enum class Case : unsigned char { keychainUnavailable, needsAPIKey, ready };

    static ConfigState keychainUnavailable(KeychainFailureKind kind) noexcept {
        return ConfigState(Case::keychainUnavailable, kind);
    }
    static ConfigState needsAPIKey() noexcept { return ConfigState(Case::needsAPIKey, std::nullopt); }
    static ConfigState ready() noexcept { return ConfigState(Case::ready, std::nullopt); }

    Case stateCase() const noexcept { return case_; }
    // keychainUnavailable: why; none otherwise.
    std::optional<KeychainFailureKind> keychainFailure() const noexcept { return kind_; }

    // The configuration log line's code: "keychain-locked", "keychain-unavailable", "needs-api-key",
    // "ready".
    std::string_view logCode() const noexcept;

    // The API key's presence this state stands for: ready is set, needsAPIKey notSet,
    // keychainUnavailable cannotCheck of the same kind.
    SecretPresence apiKeyPresence() const noexcept;

    friend bool operator==(const ConfigState&, const ConfigState&) = default;

private:
    ConfigState(Case stateCase, std::optional<KeychainFailureKind> kind) noexcept : case_(stateCase), kind_(kind) {}

    Case case_;
    std::optional<KeychainFailureKind> kind_;
};

}  // namespace outlayer
