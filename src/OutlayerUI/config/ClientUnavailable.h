#pragma once

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerUI/config/ConfigState.h"

#include <optional>
#include <string>
#include <utility>

namespace outlayer {

// Why no service client can be built now. A value the application returns or stores, not thrown.
class ClientUnavailable {
public:
    enum class Case : unsigned char { keychainUnavailable, baseURLRejected, needsAPIKey };

    static ClientUnavailable keychainUnavailable(KeychainFailureKind kind) {
        return ClientUnavailable(Case::keychainUnavailable, kind, {});
    }
    static ClientUnavailable baseURLRejected(std::string reason) {
        return ClientUnavailable(Case::baseURLRejected, std::nullopt, std::move(reason));
    }
    static ClientUnavailable needsAPIKey() { return ClientUnavailable(Case::needsAPIKey, std::nullopt, {}); }

    Case unavailableCase() const noexcept { return case_; }
    // keychainUnavailable: why the API key could not be read; none otherwise.
    std::optional<KeychainFailureKind> keychainFailure() const noexcept { return kind_; }
    // baseURLRejected: the rejection's sentence; empty otherwise.
    const std::string& reason() const noexcept { return reason_; }

    // The configuration state this stands for; none for a rejected base URL, which leaves the state
    // as it is.
    std::optional<ConfigState> configState() const noexcept;

    friend bool operator==(const ClientUnavailable&, const ClientUnavailable&) = default;

private:
    ClientUnavailable(Case unavailableCase, std::optional<KeychainFailureKind> kind, std::string reason)
        : case_(unavailableCase), kind_(kind), reason_(std::move(reason)) {}

    Case case_;
    std::optional<KeychainFailureKind> kind_;
    std::string reason_;
};

}  // namespace outlayer
