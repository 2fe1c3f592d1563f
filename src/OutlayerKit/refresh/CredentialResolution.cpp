#include "OutlayerKit/refresh/CredentialResolution.h"

#include "OutlayerKit/broker/BrokerJSON.h"
#include "OutlayerKit/oauth/RotationAborted.h"
#include "OutlayerKit/refresh/EntryRecords.h"
#include "OutlayerKit/refresh/KindTables.h"

#include <exception>
#include <optional>

namespace outlayer {

namespace {

using Resolution = CredentialResolution;
using EntryRecords::emDash;

Resolution skip(std::string reason, std::string detail) {
    return Resolution{Resolution::Skip{std::move(reason), std::move(detail)}};
}

Resolution missing(std::string detail) { return Resolution{Resolution::MissingCredentials{std::move(detail)}}; }

// A failure that is no OAuthError reads as one with its description and status 502.
Resolution oauthFailure(const std::exception_ptr& error) {
    return Resolution{Resolution::OAuthFailure{OAuthError(EntryRecords::errorDescription(error), 502)}};
}

// A non-empty text member of the routing.
std::optional<std::string> routingText(const JSONValue& routing, std::string_view key) {
    std::optional<std::string> text = BrokerJSON::stringMember(routing, key);
    return text && !text->empty() ? text : std::nullopt;
}

Resolution fromRotationAbort(const RotationAborted& aborted) {
    switch (aborted.outcome()) {
        case RotationPersistOutcome::persisted: return skip("no_credentials", aborted.message());
        case RotationPersistOutcome::sentinelVanished: return skip("oauth_sentinel_vanished", aborted.message());
        case RotationPersistOutcome::superseded: return skip("oauth_rotation_superseded", aborted.message());
    }
    return oauthFailure(std::make_exception_ptr(aborted));
}

enum class Routing { refreshToken, installationGrant };

// An OAuth token for the routing's two paths, or why there is none. Only a refresh-token request can
// find its connection changed elsewhere (RotationAborted): for it, that skips the entry.
Resolution oauthCredential(Routing routing, const FetchEntry& entry, const JSONValue& routingObject,
                           OAuthResolver& resolver, std::stop_token stopToken) {
    const bool refreshToken = routing == Routing::refreshToken;
    const char* const kind = refreshToken ? "oauth_mint" : "oauth_installation_grant";
    const char* const firstKey = refreshToken ? "sentinel_key" : "grant_path";
    const auto first = routingText(routingObject, firstKey);
    const auto mintPath = routingText(routingObject, "mint_path");
    if (!first || !mintPath) {
        return missing("malformed " + std::string(kind) + " routing for '" + entry.providerID + "' " +
                       std::string(emDash) + " missing " + firstKey +
                       " or mint_path; check the plugin's credential_routing() override");
    }
    try {
        return Resolution{Resolution::Credential{
            refreshToken ? resolver.accessToken(entry.providerID, *first, *mintPath, std::move(stopToken))
                         : resolver.installationToken(entry.providerID, entry.instanceKey, *first, *mintPath,
                                                      std::move(stopToken))}};
    } catch (const RotationAborted& aborted) {
        return refreshToken ? fromRotationAbort(aborted) : oauthFailure(std::current_exception());
    } catch (const OAuthError& error) {
        return Resolution{Resolution::OAuthFailure{error}};
    } catch (...) {
        return oauthFailure(std::current_exception());
    }
}

Resolution resolveCredential(const FetchEntry& entry, OAuthResolver& resolver, std::stop_token stopToken) {
    // The resolver's current copy: a key written back by another entry's rotation is seen.
    if (const auto vaultEntry = resolver.document().entryFor(entry.providerID, entry.instanceKey);
        vaultEntry && !vaultEntry->apiKey.empty()) {
        return Resolution{Resolution::Credential{vaultEntry->apiKey}};
    }
    // A routing that is no object reads as an empty one.
    const JSONValue routing =
        entry.credential && entry.credential->objectValue() != nullptr ? *entry.credential : JSONValue(JSONObject{});
    const std::optional<std::string> kind = BrokerJSON::stringMember(routing, "kind");
    if (kind == "oauth_mint") {
        return oauthCredential(Routing::refreshToken, entry, routing, resolver, std::move(stopToken));
    }
    if (kind == "oauth_installation_grant") {
        return oauthCredential(Routing::installationGrant, entry, routing, resolver, std::move(stopToken));
    }
    if (kind && KindTables::credentialKindSupport(kind) == KindTables::CredentialKindSupport::notImplemented) {
        return skip(std::string(KindTables::unsupportedCredentialKindCode),
                    "credential kind '" + *kind + "' is not supported by this client " + std::string(emDash) +
                        " update it");
    }
    // Only the text "true" marks a card without credentials; a JSON true does not.
    const std::optional<std::string> subscriptionOnly =
        entry.publicConfig ? BrokerJSON::stringMember(*entry.publicConfig, "subscription_only") : std::nullopt;
    if (subscriptionOnly == "true") {
        return skip("no_credentials", "subscription-only card " + std::string(emDash) + " no credential to fetch");
    }
    return missing("no credential configured for '" + entry.providerID + "'");
}

}  // namespace

CredentialResolution CredentialResolution::forEntry(const FetchEntry& entry, OAuthResolver& resolver,
                                                    std::stop_token stopToken) {
    if (const std::optional<std::string> unsupported = KindTables::firstUnsupportedPlanKind(entry.plan)) {
        return skip(std::string(KindTables::unsupportedPlanKindCode),
                    *unsupported + " is not supported by this client " + std::string(emDash) + " update it");
    }
    return resolveCredential(entry, resolver, std::move(stopToken));
}

}  // namespace outlayer
