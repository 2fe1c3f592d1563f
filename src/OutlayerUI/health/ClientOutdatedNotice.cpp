/*
 * Decides whether a card shows the update notice from its skip code and credential kind. The
 * four-argument form applies the refresh and attention gates first, then the same rule.
 */
#include "OutlayerUI/health/ClientOutdatedNotice.h"

#include "OutlayerKit/refresh/RefreshOrchestrator.h"

namespace outlayer::ClientOutdatedNotice {

std::optional<std::string> text(const std::optional<std::string>& credentialKind,
                                 const std::optional<std::string>& clientLagCode) {
    // A card with no skip code never gets the notice, whatever its credential kind.
    if (!clientLagCode) {
        return std::nullopt;
    }
    // A plan-kind skip always counts as outdated. A credential-kind skip counts only when this
    // client reports the kind as notImplemented. Any other code gives none.
    const bool outdated =
        *clientLagCode == RefreshOrchestrator::unsupportedPlanKindCode ||
        (*clientLagCode == RefreshOrchestrator::unsupportedCredentialKindCode &&
         RefreshOrchestrator::credentialKindSupport(credentialKind) ==
             RefreshOrchestrator::CredentialKindSupport::notImplemented);
    if (!outdated) {
        return std::nullopt;
    }
    return "Update Outlayer to track this connection again";
}

std::optional<std::string> text(const std::optional<std::string>& credentialKind,
                                 const std::optional<std::string>& clientLagCode, bool isRefreshing,
                                 bool needsAttention) {
    // Either flag hides the notice before the codes are looked at, so even an outdated card shows
    // nothing during a refresh.
    if (isRefreshing || needsAttention) {
        return std::nullopt;
    }
    return text(credentialKind, clientLagCode);
}

}  // namespace outlayer::ClientOutdatedNotice
