#pragma once

#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/diagnostics/ErrorClassification.h"
#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/refresh/ForeignError.h"
#include "OutlayerKit/refresh/RefreshFatalError.h"

#include <exception>
#include <optional>

namespace outlayer {

// Turns any failure into its ErrorClassification. Pure functions, total: every input yields one.
//
// The keychain hint only matters for a KeychainError: false says the failed read is explained by a
// locked screen ("keychain_locked", whatever the status); true or none lets the status decide.
//
// A cancellation is classified like the table says ("cancelled", reportable), but it is never shown
// nor reported: callers catch CancellationError before they classify.
namespace ErrorClassifier {

// The general entry point: an APIError, VaultError, KeychainError or RefreshFatalError by its own
// rows, anything else as a ForeignError (its type text never comes from the error's message).
ErrorClassification classify(const std::exception_ptr& error, std::optional<bool> keychainHint = std::nullopt);

// The cause's classification plus the "refresh_step" tag for apiError; the vault cause unchanged for
// vaultDecryptFailed; noVault, alreadyRunning and deadlineExceeded by their own rows.
ErrorClassification classify(const RefreshFatalError& error, std::optional<bool> keychainHint = std::nullopt);

ErrorClassification classify(const APIError& error);

ErrorClassification classify(const ForeignError& error);

// A foreign cause by classify(ForeignError), a domain cause by the general entry point.
template <typename Domain>
ErrorClassification classify(const FailureCause<Domain>& cause, std::optional<bool> keychainHint = std::nullopt) {
    if (const ForeignError* foreign = cause.foreignError()) {
        return classify(*foreign);
    }
    return classify(std::make_exception_ptr(*cause.domainError()), keychainHint);
}

}  // namespace ErrorClassifier

}  // namespace outlayer
