#pragma once

#include <exception>
#include <utility>

namespace outlayer {

// Whether an automatic refresh can start, from reading the two secrets.
class AutoRefreshReadiness {
public:
    enum class Kind {
        keychainUnavailable,  // reading the API key or the vault password failed
        ready,                // both secrets are present and not empty
        missingSecrets,       // the API key or the vault password is absent or empty
    };

    // `error` is the failure of the keyring read, as caught; usually a KeychainError, but any error
    // is kept so that classification and reporting see it unchanged. Must not be null.
    static AutoRefreshReadiness keychainUnavailable(std::exception_ptr error);
    static AutoRefreshReadiness ready() { return AutoRefreshReadiness(Kind::ready, nullptr); }
    static AutoRefreshReadiness missingSecrets() { return AutoRefreshReadiness(Kind::missingSecrets, nullptr); }

    Kind kind() const { return kind_; }
    // The failed read's error for keychainUnavailable; null otherwise.
    const std::exception_ptr& error() const { return error_; }

    // The same case and, for keychainUnavailable, the same caught error object.
    friend bool operator==(const AutoRefreshReadiness&, const AutoRefreshReadiness&) = default;

private:
    AutoRefreshReadiness(Kind kind, std::exception_ptr error) : kind_(kind), error_(std::move(error)) {}

    Kind kind_;
    std::exception_ptr error_;
};

}  // namespace outlayer
