#include "OutlayerKit/refresh/RefreshFatalError.h"

namespace outlayer {

namespace {

std::string caseName(RefreshFatalError::Case errorCase) {
    switch (errorCase) {
        case RefreshFatalError::Case::vaultDecryptFailed: return "vaultDecryptFailed";
        case RefreshFatalError::Case::apiError: return "apiError";
        case RefreshFatalError::Case::noVault: return "noVault";
        case RefreshFatalError::Case::alreadyRunning: return "alreadyRunning";
        case RefreshFatalError::Case::deadlineExceeded: return "deadlineExceeded";
    }
    return "unknown";
}

}  // namespace

RefreshFatalError::RefreshFatalError(Case errorCase) : case_(errorCase), description_(caseName(errorCase)) {}

RefreshFatalError RefreshFatalError::vaultDecryptFailed(FailureCause<VaultError> cause) {
    RefreshFatalError error(Case::vaultDecryptFailed);
    error.vaultCause_ = std::move(cause);
    return error;
}

RefreshFatalError RefreshFatalError::apiError(FailureCause<APIError> cause, RefreshStep step) {
    RefreshFatalError error(Case::apiError);
    error.apiCause_ = std::move(cause);
    error.step_ = step;
    error.description_ += " at ";
    error.description_ += rawValue(step);
    return error;
}

RefreshFatalError RefreshFatalError::noVault() { return RefreshFatalError(Case::noVault); }

RefreshFatalError RefreshFatalError::alreadyRunning() { return RefreshFatalError(Case::alreadyRunning); }

RefreshFatalError RefreshFatalError::deadlineExceeded() { return RefreshFatalError(Case::deadlineExceeded); }

bool operator==(const RefreshFatalError& a, const RefreshFatalError& b) {
    return a.case_ == b.case_ && a.vaultCause_ == b.vaultCause_ && a.apiCause_ == b.apiCause_ && a.step_ == b.step_;
}

}  // namespace outlayer
