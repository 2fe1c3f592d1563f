/*
 * Decides how a failed secret operation is reported. It rethrows the stored exception and matches
 * only KeychainError, and the resulting failure kind then supplies the keyring hint for
 * classification.
 */
#include "OutlayerKit/diagnostics/SecretOperationRoute.h"

namespace outlayer {

SecretOperationRoute SecretOperationRoute::from(const std::exception_ptr& error, bool screenIsLocked) {
    // A null exception_ptr counts as ordinary before rethrowing, since rethrowing a null one is
    // undefined.
    if (!error) {
        return ordinary();
    }
    try {
        std::rethrow_exception(error);
    } catch (const KeychainError& keychain) {
        return gatedKeychain(KeychainFailureKind::classify(keychain, screenIsLocked));
    } catch (...) {
        return ordinary();
    }
}

std::optional<bool> SecretOperationRoute::keychainHint() const noexcept {
    if (!failureKind_) {
        return std::nullopt;
    }
    // unexpected gives true, so the status decides; lockedScreen gives false, so the read
    // classifies as "keychain_locked".
    return *failureKind_ != KeychainFailureKind::lockedScreen;
}

}  // namespace outlayer
