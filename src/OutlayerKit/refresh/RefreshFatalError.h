#pragma once

#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/vault/VaultError.h"

#include <exception>
#include <optional>
#include <string>

namespace outlayer {

// Why a refresh run failed as a whole. Its text names the case (and step) only.
class RefreshFatalError : public std::exception {
public:
    enum class Case : unsigned char { vaultDecryptFailed, apiError, noVault, alreadyRunning, deadlineExceeded };

    // The vault blob could not be decrypted with the password, or its plaintext is not JSON.
    static RefreshFatalError vaultDecryptFailed(FailureCause<VaultError> cause);
    // Reading the vault, opening the run or finalizing it failed.
    static RefreshFatalError apiError(FailureCause<APIError> cause, RefreshStep step);
    // The service holds no vault for the account.
    static RefreshFatalError noVault();
    // A refresh was asked for while another ran; made by the application, never by a run.
    static RefreshFatalError alreadyRunning();
    // The run budget ran out before every entry was taken up.
    static RefreshFatalError deadlineExceeded();

    Case errorCase() const noexcept { return case_; }
    // vaultDecryptFailed: the cause; null otherwise.
    const FailureCause<VaultError>* vaultCause() const noexcept { return vaultCause_ ? &*vaultCause_ : nullptr; }
    // apiError: the cause and the step; null and none otherwise.
    const FailureCause<APIError>* apiCause() const noexcept { return apiCause_ ? &*apiCause_ : nullptr; }
    std::optional<RefreshStep> step() const noexcept { return step_; }

    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const RefreshFatalError& a, const RefreshFatalError& b);

private:
    explicit RefreshFatalError(Case errorCase);

    Case case_;
    std::optional<FailureCause<VaultError>> vaultCause_;
    std::optional<FailureCause<APIError>> apiCause_;
    std::optional<RefreshStep> step_;
    std::string description_;
};

}  // namespace outlayer
