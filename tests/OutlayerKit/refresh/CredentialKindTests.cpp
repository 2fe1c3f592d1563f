#include "OutlayerKit/refresh/KindTables.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using Support = KindTables::CredentialKindSupport;

std::optional<JSONValue> plan(std::string_view json) { return JSONValue::parse(json); }

EntryOutcome outcome(std::string provider, std::string instance, std::optional<std::string> skipReason,
                     std::string state = "skipped") {
    EntryOutcome o;
    o.providerID = std::move(provider);
    o.instanceKey = std::move(instance);
    o.state = std::move(state);
    o.skipReason = std::move(skipReason);
    return o;
}

TEST(CredentialKinds, SupportIsExactAndAbsentMeansVaultKey) {
    const std::pair<std::optional<std::string>, Support> cases[] = {
        {std::nullopt, Support::supported},
        {"vault_key", Support::supported},
        {"oauth_mint", Support::supported},
        {"oauth_installation_grant", Support::supported},
        {"broker_queued", Support::supported},
        {"Vault_key", Support::notImplemented},
        {"VAULT_KEY", Support::notImplemented},
        {"", Support::notImplemented},
        {"passkey", Support::notImplemented},
    };
    for (const auto& [kind, support] : cases) {
        EXPECT_EQ(KindTables::credentialKindSupport(kind), support) << kind.value_or("(none)");
    }
}

TEST(CredentialKinds, FirstUnsupportedPartOfAPlan) {
    const std::pair<std::optional<JSONValue>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {plan(R"([{"signed_auth":{"kind":"nope"}}])"), std::nullopt},
        {plan(R"("signed_auth")"), std::nullopt},
        {plan(R"({})"), std::nullopt},
        {plan(R"({"signed_auth":null,"program":null})"), std::nullopt},
        {plan(R"({"signed_auth":{"kind":"qc_hmac_v1"}})"), std::nullopt},
        {plan(R"({"signed_auth":{"kind":"ovh_v1"},"program":{"steps":[{"kind":"request"},{"kind":"for_each","steps":[{"kind":"poll"}]}]}})"),
         std::nullopt},
        {plan(R"({"signed_auth":{"kind":"aws_sigv4"}})"), "signed_auth kind 'aws_sigv4'"},
        {plan(R"({"signed_auth":{"kind":3}})"), "signed_auth kind '3'"},
        {plan(R"({"signed_auth":{"kind":true}})"), "signed_auth kind 'true'"},
        {plan(R"({"signed_auth":{"kind":["a","b"]}})"), "signed_auth kind 'a,b'"},
        {plan(R"({"signed_auth":{"kind":{}}})"), "signed_auth kind '[object Object]'"},
        {plan(R"({"signed_auth":{"kind":null}})"), "signed_auth kind 'null'"},
        {plan(R"({"signed_auth":{}})"), "signed_auth kind 'undefined'"},
        {plan(R"({"signed_auth":"ovh_v1"})"), "signed_auth kind 'undefined'"},
        {plan(R"({"signed_auth":["qc_hmac_v1"]})"), "signed_auth kind 'undefined'"},
        {plan(R"({"program":{"steps":[{"kind":"request"},{"kind":"graphql"}]}})"), "program step kind 'graphql'"},
        {plan(R"({"program":{"steps":[{"kind":"for_each","steps":[{"kind":"request"},{"kind":"wait"}]}]}})"),
         "program step kind 'wait'"},
        {plan(R"({"signed_auth":{"kind":"hmac9"},"program":{"steps":[{"kind":"graphql"}]}})"), "signed_auth kind 'hmac9'"},
    };
    for (const auto& [p, expected] : cases) {
        SCOPED_TRACE(p ? p->serialized() : "(no plan)");
        EXPECT_EQ(KindTables::firstUnsupportedPlanKind(p), expected);
    }
}

TEST(CredentialKinds, GrantChangedCardsKeepOrderAndOnlyGrantReasons) {
    const std::vector<EntryOutcome> outcomes = {
        outcome("github", "org-1", "oauth_rotation_superseded"),
        outcome("openai", "", std::nullopt, "success"),
        outcome("google", "", "no_credentials"),
        outcome("slack", "", "oauth_sentinel_vanished"),
        outcome("aws", "prod", "unsupported_plan_kind"),
    };
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"github:org-1", "oauth_rotation_superseded"}, {"slack", "oauth_sentinel_vanished"}};
    EXPECT_EQ(KindTables::grantChangedCards(outcomes), expected);
    EXPECT_TRUE(KindTables::grantChangedCards({}).empty());
}

TEST(CredentialKinds, ClientLagUpdatesOnePairPerOutcome) {
    const std::vector<EntryOutcome> outcomes = {
        outcome("aws", "prod", "unsupported_plan_kind"),
        outcome("openai", "", std::nullopt, "success"),
        outcome("vendor", "", "unsupported_credential_kind"),
        outcome("google", "", "no_credentials"),
    };
    const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
        {"aws:prod", "unsupported_plan_kind"},
        {"openai", std::nullopt},
        {"vendor", "unsupported_credential_kind"},
        {"google", std::nullopt},
    };
    EXPECT_EQ(KindTables::clientLagUpdates(outcomes), expected);
    EXPECT_EQ(KindTables::unsupportedCredentialKindCode, "unsupported_credential_kind");
    EXPECT_EQ(KindTables::unsupportedPlanKindCode, "unsupported_plan_kind");
}

}  // namespace
}  // namespace outlayer
