#include "OutlayerKit/storage/KeychainError.h"

#include <string>

namespace outlayer {

KeychainError::KeychainError(std::int32_t status)
    : std::runtime_error("keyring error " + std::to_string(status)), status_(status) {}

std::string_view KeychainFailureKind::logLabel() const noexcept {
    return value_ == lockedScreen ? "locked-screen" : "unexpected";
}

KeychainFailureKind KeychainFailureKind::classify(const std::exception& error, bool screenIsLocked) noexcept {
    const auto* keychain = dynamic_cast<const KeychainError*>(&error);
    return keychain != nullptr && keychain->isInteractionNotAllowed() && screenIsLocked ? lockedScreen : unexpected;
}

KeychainFailureKind KeychainFailureKind::classify(const std::exception_ptr& error, bool screenIsLocked) noexcept {
    if (!error) {
        return unexpected;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return classify(e, screenIsLocked);
    } catch (...) {
        return unexpected;
    }
}

}  // namespace outlayer
