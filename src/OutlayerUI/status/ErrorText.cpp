/*
 * Turns a caught failure into the one sentence shown to the user. It tests the failure's dynamic
 * type against the service, vault, keyring and refresh error types in turn, then switches on its
 * case. The exception_ptr overloads rethrow the failure to recover a std::exception and then reuse
 * the reference overloads. settingsMessage rewords the vault and secure-connection sentences and
 * otherwise defers to message.
 */
#include "OutlayerUI/status/ErrorText.h"

#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/refresh/RefreshFatalError.h"
#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/vault/VaultError.h"

#include <cstdint>
#include <string_view>

namespace outlayer::ErrorText {
namespace {

// The status of a keyring that refuses this program outright. The Secret Service never answers
// with it; the sentence is kept for a store that might.
constexpr std::int32_t missingEntitlementStatus = -34018;

// These are shared sentences, so the direct path and the whole-refresh path word the same failure
// identically.
constexpr std::string_view somethingWentWrong = "Something went wrong. Try again.";
constexpr std::string_view talkingToOutlayer = "Something went wrong talking to Outlayer. Try again shortly.";
constexpr std::string_view vaultPasswordInvalid = "Vault password no longer valid — update it in Settings.";

std::string apiErrorMessage(const APIError& error) {
    switch (error.errorCase()) {
    case APIError::Case::invalidKey:
        // A rejected key shows the error's own message.
        return error.message();
    case APIError::Case::status:
        return std::string(talkingToOutlayer);
    case APIError::Case::network:
        switch (error.networkKind()) {
        case NetworkFailureKind::unreachable:
            return error.message();
        case NetworkFailureKind::security:
        case NetworkFailureKind::configuration:
            return "Couldn't connect securely to Outlayer — check the base URL in Settings.";
        case NetworkFailureKind::unattributable:
            // An unattributable failure leaves the inner switch and gets the sentence below it.
            break;
        }
        return "Couldn't reach Outlayer — something else answered. Try again shortly.";
    case APIError::Case::vaultRevisionConflict:
        // A vault revision conflict falls out of the switch to the final return.
        break;
    }
    return "Your vault changed on another device. Try again.";
}

std::string keychainErrorMessage(const KeychainError& error) {
    if (error.status() == missingEntitlementStatus) {
        return "Keyring refused access — allow Outlayer to use your keyring, then try again.";
    }
    // The raw status is printed in decimal, so a keyring error without its own sentence still
    // shows its number.
    return "Couldn't access the keyring (error " + std::to_string(error.status()) + ").";
}

// A whole-refresh failure is never described by its inner cause.
std::string refreshFatalMessage(const RefreshFatalError& error) {
    switch (error.errorCase()) {
    case RefreshFatalError::Case::vaultDecryptFailed:
        return std::string(vaultPasswordInvalid);
    case RefreshFatalError::Case::apiError:
        return std::string(talkingToOutlayer);
    case RefreshFatalError::Case::noVault:
        return "No vault found — create it in the web app first.";
    case RefreshFatalError::Case::alreadyRunning:
        return "A refresh is already running.";
    case RefreshFatalError::Case::deadlineExceeded:
        break;
    }
    return "Refresh took too long and was stopped. Some services may not be up to date — try again.";
}

bool isSecureConnectionFailure(const APIError& error) {
    // The case is tested first, so the network kind is read only for network errors.
    return error.errorCase() == APIError::Case::network &&
           (error.networkKind() == NetworkFailureKind::security ||
            error.networkKind() == NetworkFailureKind::configuration);
}

template <typename Describe>
std::string describeCaught(const std::exception_ptr& error, Describe describe) {
    // An empty pointer holds no exception to rethrow, so it gets the generic sentence instead.
    if (!error) {
        return std::string(somethingWentWrong);
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return describe(caught);
    } catch (...) {
        return std::string(somethingWentWrong);
    }
}

}  // namespace

std::string message(const std::exception& error) {
    // The first matching type wins, so an error deriving from more than one of these classes is
    // described by the earliest test.
    if (const auto* api = dynamic_cast<const APIError*>(&error)) {
        return apiErrorMessage(*api);
    }
    if (const auto* vault = dynamic_cast<const VaultError*>(&error)) {
        if (vault->kind() == VaultError::Kind::wrongPassword) {
            return std::string(vaultPasswordInvalid);
        }
        // Vault failures other than a wrong password share one sentence.
        return "The vault could not be read. Try updating your vault password in Settings.";
    }
    if (const auto* keychain = dynamic_cast<const KeychainError*>(&error)) {
        return keychainErrorMessage(*keychain);
    }
    if (const auto* refresh = dynamic_cast<const RefreshFatalError*>(&error)) {
        return refreshFatalMessage(*refresh);
    }
    return std::string(somethingWentWrong);
}

std::string message(const std::exception_ptr& error) {
    return describeCaught(error, [](const std::exception& caught) { return message(caught); });
}

std::string settingsMessage(const std::exception& error) {
    if (const auto* vault = dynamic_cast<const VaultError*>(&error)) {
        if (vault->kind() == VaultError::Kind::wrongPassword) {
            return "Invalid vault password.";
        }
        return "That password didn't open the vault, and the vault itself may be damaged.";
    }
    // Other service errors, such as an invalid key, fall through to message and keep the wording
    // used everywhere else.
    if (const auto* api = dynamic_cast<const APIError*>(&error); api != nullptr && isSecureConnectionFailure(*api)) {
        return "Couldn't connect securely to Outlayer — check the base URL.";
    }
    return message(error);
}

std::string settingsMessage(const std::exception_ptr& error) {
    // Rethrowing here lets the settings wording also apply to errors that are passed along as an
    // exception_ptr.
    return describeCaught(error, [](const std::exception& caught) { return settingsMessage(caught); });
}

}  // namespace outlayer::ErrorText
