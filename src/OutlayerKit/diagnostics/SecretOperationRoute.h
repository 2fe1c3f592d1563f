#pragma once

#include "OutlayerKit/storage/KeychainError.h"

#include <exception>
#include <optional>

namespace outlayer {

// Where a failed secret operation (saving or removing a secret, probing the base URL with the
// stored key) is reported: keyring failures through the keyring gate, anything else directly.
class SecretOperationRoute {
public:
    enum class Kind : unsigned char { gatedKeychain, ordinary };

    static SecretOperationRoute gatedKeychain(KeychainFailureKind failureKind) {
        return SecretOperationRoute(Kind::gatedKeychain, failureKind);
    }
    static SecretOperationRoute ordinary() { return SecretOperationRoute(Kind::ordinary, std::nullopt); }

    // Not a KeychainError: ordinary. A KeychainError -25308 while the screen is locked:
    // gatedKeychain(lockedScreen). Any other KeychainError: gatedKeychain(unexpected).
    static SecretOperationRoute from(const std::exception_ptr& error, bool screenIsLocked);

    Kind kind() const noexcept { return kind_; }
    // gatedKeychain: why; none for ordinary.
    std::optional<KeychainFailureKind> failureKind() const noexcept { return failureKind_; }
    // The keyring hint to classify with: false for lockedScreen, true for unexpected, none for
    // ordinary.
    std::optional<bool> keychainHint() const noexcept;

    friend bool operator==(const SecretOperationRoute&, const SecretOperationRoute&) = default;

private:
    SecretOperationRoute(Kind kind, std::optional<KeychainFailureKind> failureKind)
        : kind_(kind), failureKind_(failureKind) {}

    Kind kind_;
    std::optional<KeychainFailureKind> failureKind_;
};

}  // namespace outlayer
