#include "OutlayerKit/refresh/KindTables.h"

#include "OutlayerKit/programs/ProgramDecoding.h"
#include "OutlayerKit/programs/ProgramInterpreter.h"
#include "OutlayerKit/wire/ProviderInfo.h"

#include <algorithm>

namespace outlayer::KindTables {

namespace {

using TextSet = std::set<std::string, std::less<>>;

std::optional<std::string> unsupportedSigningScheme(const JSONValue* signedAuth) {
    if (signedAuth == nullptr || signedAuth->isNull()) {
        return std::nullopt;
    }
    std::string kindText = "undefined";
    if (signedAuth->objectValue() != nullptr) {
        const JSONValue* kind = signedAuth->member("kind");
        if (kind == nullptr) {
            kindText = "undefined";
        } else if (kind->isNull()) {
            kindText = "null";
        } else if (const std::string* text = kind->stringValue();
                   text != nullptr && std::find(supportedSignedAuthKinds.begin(), supportedSignedAuthKinds.end(),
                                                *text) != supportedSignedAuthKinds.end()) {
            return std::nullopt;
        } else {
            kindText = ProgramInterpreter::stringify(*kind);
        }
    }
    return "signed_auth kind '" + kindText + "'";
}

}  // namespace

const TextSet& grantChangeReasons() {
    static const TextSet reasons = {"oauth_sentinel_vanished", "oauth_rotation_superseded"};
    return reasons;
}

const TextSet& clientLagCodes() {
    static const TextSet codes = {std::string(unsupportedCredentialKindCode), std::string(unsupportedPlanKindCode)};
    return codes;
}

CredentialKindSupport credentialKindSupport(const std::optional<std::string>& kind) {
    static constexpr std::array<std::string_view, 4> implemented = {"vault_key", "oauth_mint",
                                                                    "oauth_installation_grant", "broker_queued"};
    const std::string_view name = kind ? std::string_view(*kind) : std::string_view("vault_key");
    return std::find(implemented.begin(), implemented.end(), name) != implemented.end()
               ? CredentialKindSupport::supported
               : CredentialKindSupport::notImplemented;
}

std::optional<std::string> firstUnsupportedPlanKind(const std::optional<JSONValue>& plan) {
    if (!plan || plan->objectValue() == nullptr) {
        return std::nullopt;
    }
    if (auto scheme = unsupportedSigningScheme(plan->member("signed_auth"))) {
        return scheme;
    }
    const JSONValue* program = plan->member("program");
    if (program != nullptr && !program->isNull()) {
        const DecodedProgram decoded = ProgramInterpreter::decodeProgram(*program);
        if (auto kind = ProgramInterpreter::firstUnsupportedStepKind(decoded.steps)) {
            return "program step kind '" + *kind + "'";
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> grantChangedCards(const std::vector<EntryOutcome>& outcomes) {
    std::vector<std::pair<std::string, std::string>> cards;
    for (const EntryOutcome& outcome : outcomes) {
        if (outcome.skipReason && grantChangeReasons().contains(*outcome.skipReason)) {
            cards.emplace_back(ProviderInfo::cardKey(outcome.providerID, outcome.instanceKey), *outcome.skipReason);
        }
    }
    return cards;
}

std::vector<std::pair<std::string, std::optional<std::string>>> clientLagUpdates(
    const std::vector<EntryOutcome>& outcomes) {
    std::vector<std::pair<std::string, std::optional<std::string>>> updates;
    updates.reserve(outcomes.size());
    for (const EntryOutcome& outcome : outcomes) {
        std::optional<std::string> code;
        if (outcome.skipReason && clientLagCodes().contains(*outcome.skipReason)) {
            code = outcome.skipReason;
        }
        updates.emplace_back(ProviderInfo::cardKey(outcome.providerID, outcome.instanceKey), std::move(code));
    }
    return updates;
}

}  // namespace outlayer::KindTables
