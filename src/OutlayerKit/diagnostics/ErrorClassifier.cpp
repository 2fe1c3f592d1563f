/*
 * Maps a failure to an ErrorClassification: label, category, level, suppression and tags. classify
 * on an exception_ptr rethrows it and dispatches by type to the overloads for API, vault, keychain
 * and refresh failures; anything else is wrapped as a ForeignError. A refresh failure defers to
 * its API or vault cause when it has one, and adds the refresh step for an API cause. Status
 * codes, network kinds and the keychain hint decide whether a failure is reported or suppressed as
 * user state, transient, connectivity or expected.
 */
#include "OutlayerKit/diagnostics/ErrorClassifier.h"

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/vault/VaultError.h"

#include <string>

namespace outlayer::ErrorClassifier {

namespace {

using Level = DiagnosticLevel;

std::string decimal(long long value) { return std::to_string(value); }

// Gateways and the edge network's origin errors: the service is briefly out of reach.
bool isGatewayStatus(int status) {
    // For example, 503 is not in this set, so it falls through to http_status and is reported; 523
    // is in the set and is suppressed as transient.
    return status == 502 || status == 504 || status == 530 || (status >= 520 && status <= 527);
}

ErrorClassification classifyVault(const VaultError& error) {
    std::string label = "VaultError." + std::string(VaultError::name(error.kind()));
    // Only a wrong password counts as the user's own setup; every other vault kind is reported as
    // an error.
    if (error.kind() == VaultError::Kind::wrongPassword) {
        return {std::move(label), "vault_wrong_password", Level::warning, Suppression::userState};
    }
    return {std::move(label), "vault", Level::error, Suppression::none};
}

ErrorClassification classifyKeychain(const KeychainError& error, std::optional<bool> keychainHint) {
    ErrorClassification::ExtraTags status{{FingerprintTag::status, decimal(error.status())}};
    // Only an explicit false hint means locked; an absent hint falls through to the error's own
    // checks.
    if (keychainHint == false) {
        return {"KeychainError", "keychain_locked", Level::warning, Suppression::userState, std::move(status)};
    }
    // Interaction-not-allowed is suppressed as transient, while any other keychain status is
    // reported.
    if (error.isInteractionNotAllowed()) {
        return {"KeychainError", "keychain_unreadable", Level::warning, Suppression::transient, std::move(status)};
    }
    return {"KeychainError", "keychain", Level::error, Suppression::none, std::move(status)};
}

}  // namespace

ErrorClassification classify(const std::exception_ptr& error, std::optional<bool> keychainHint) {
    // A null pointer has no exception to rethrow, so it is classified as an unknown foreign error.
    if (!error) {
        return classify(ForeignError::other("unknown#0"));
    }
    try {
        // Rethrowing lets the catch clauses pick an overload by type; the clauses are tried in
        // order, so a type deriving from two of them takes the first.
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return classify(e);
    } catch (const VaultError& e) {
        return classifyVault(e);
    } catch (const KeychainError& e) {
        return classifyKeychain(e, keychainHint);
    } catch (const RefreshFatalError& e) {
        return classify(e, keychainHint);
    } catch (...) {
        // Any other exception, including ones not derived from std::exception, is wrapped through
        // ForeignError::from.
        return classify(ForeignError::from(std::current_exception()));
    }
}

ErrorClassification classify(const RefreshFatalError& error, std::optional<bool> keychainHint) {
    // The causes are there exactly for their cases.
    if (const FailureCause<APIError>* cause = error.apiCause()) {
        ErrorClassification classification = classify(*cause, keychainHint);
        // The refresh step joins the fingerprint tags, so the same API failure at different steps
        // groups separately.
        if (const std::optional<RefreshStep> step = error.step()) {
            classification.extraTags.insert_or_assign(FingerprintTag::refreshStep, std::string(rawValue(*step)));
        }
        return classification;
    }
    if (const FailureCause<VaultError>* cause = error.vaultCause()) {
        return classify(*cause, keychainHint);
    }
    switch (error.errorCase()) {
        case RefreshFatalError::Case::noVault:
            return {"RefreshFatalError.noVault", "no_vault", Level::warning, Suppression::none};
        case RefreshFatalError::Case::alreadyRunning:
            return {"RefreshFatalError.alreadyRunning", "already_running", Level::info, Suppression::expected};
        // These cases, and any value outside the enum, fall through to the deadline classification
        // below.
        case RefreshFatalError::Case::apiError:            // handled above
        case RefreshFatalError::Case::vaultDecryptFailed:  // handled above
        case RefreshFatalError::Case::deadlineExceeded:
            break;
    }
    return {"RefreshFatalError.deadlineExceeded", "run_deadline_exceeded", Level::warning, Suppression::transient};
}

ErrorClassification classify(const APIError& error) {
    switch (error.errorCase()) {
        case APIError::Case::invalidKey:
            return {"APIError.invalidKey", "invalid_key", Level::warning, Suppression::userState};
        case APIError::Case::status: {
            const int status = error.statusCode();
            ErrorClassification::ExtraTags extra{{FingerprintTag::status, decimal(status)},
                                                 {FingerprintTag::method, error.method()}};
            ErrorClassification::DetailTags detail{{"path", error.path()}};
            // Gateway statuses are checked before 429, and both before the reported fallback.
            // Method and status take part in the fingerprint; the path is only a detail tag.
            if (isGatewayStatus(status)) {
                return {"APIError.status", "unreachable", Level::warning, Suppression::transient, std::move(extra),
                        std::move(detail)};
            }
            if (status == 429) {
                return {"APIError.status", "rate_limited", Level::warning, Suppression::expected, std::move(extra),
                        std::move(detail)};
            }
            return {"APIError.status", "http_status", Level::error, Suppression::none, std::move(extra),
                    std::move(detail)};
        }
        case APIError::Case::network: {
            const NetworkFailureKind kind = error.networkKind();
            ErrorClassification::ExtraTags extra{{FingerprintTag::networkKind, std::string(rawValue(kind))}};
            // Only security and configuration failures are reported. Unreachable counts as
            // connectivity, and unattributable, like any value outside the enum, is transient.
            switch (kind) {
                case NetworkFailureKind::unreachable:
                    return {"APIError.network", "network", Level::warning, Suppression::connectivity, std::move(extra)};
                case NetworkFailureKind::security:
                    return {"APIError.network", "network_security", Level::error, Suppression::none, std::move(extra)};
                case NetworkFailureKind::configuration:
                    return {"APIError.network", "network_configuration", Level::error, Suppression::none,
                            std::move(extra)};
                case NetworkFailureKind::unattributable:
                    break;
            }
            return {"APIError.network", "network_unattributable", Level::warning, Suppression::transient,
                    std::move(extra)};
        }
        // Falls through to the revision-conflict classification below, which is suppressed as
        // expected.
        case APIError::Case::vaultRevisionConflict:
            break;
    }
    return {"APIError.vaultRevisionConflict", "vault_revision_conflict", Level::warning, Suppression::expected};
}

ErrorClassification classify(const ForeignError& error) {
    switch (error.errorCase()) {
        case ForeignError::Case::decode:
            // The decode kind groups events; the field is sent only as a detail tag.
            return {"DecodingError", "decode", Level::error, Suppression::none,
                    {{FingerprintTag::decodeKind, error.kind()}}, {{"decode_field", error.field()}}};
        case ForeignError::Case::other:
            return {"UnknownError", "unknown", Level::error, Suppression::none,
                    {{FingerprintTag::errorType, error.type()}}};
        case ForeignError::Case::cancelled:
            // Falls through to cancellation, which is reported at warning level rather than
            // suppressed.
            break;
    }
    return {"CancellationError", "cancelled", Level::warning, Suppression::none};
}

}  // namespace outlayer::ErrorClassifier
