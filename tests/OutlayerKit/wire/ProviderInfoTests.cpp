#include "OutlayerKit/wire/ProviderInfo.h"

#include "WireTestSupport.h"

namespace outlayer {
namespace {

using test::expectRoundTrip;
using test::keysOf;
using test::wireFixture;

std::vector<ProviderInfo> expectedProviders() {
    return {
        ProviderInfo{.id = "openai", .displayName = "OpenAI"},
        ProviderInfo{
            .id = "aws",
            .displayName = "Amazon Web Services",
            .shortName = "AWS",
            .instanceKey = "prod",
            .instanceLabel = "Production",
            .enabled = true,
            .lastFetchedAt = "2024-05-19T08:15:02Z",
            .lastStatus = "failed",
            .lastError = "Access denied by the provider.",
            .lastErrorCode = "provider_forbidden",
            .lastErrorStatus = 403,
            .lastErrorAt = "2024-05-19T08:15:02Z",
            .credentialKind = "oauth_mint",
            .windowComplete = false,
            .balance = ProviderBalance{.balanceAmount = 120.5, .currency = "usd", .asOfUTC = "2024-05-19T08:00:00Z",
                                       .isEstimated = true, .primaryDisplay = "$120.50 left",
                                       .estimateBasis = "Usage since the last top-up"},
            .spendLimit = SpendLimit{.amount = 500, .currency = "USD", .warnPercent = 80, .spent = 650.25, .percent = 130,
                                     .level = SpendLevel::critical, .notCounted = {{"EUR", 12.5}}},
        },
        ProviderInfo{
            .id = "deepseek",
            .displayName = "DeepSeek",
            .balance = ProviderBalance{.balanceAmount = 4.5},
            .spendLimit = SpendLimit{.amount = 50, .currency = "USD", .warnPercent = 75, .spent = 10, .percent = 20,
                                     .level = SpendLevel::ok},
        },
    };
}

TEST(ProviderInfo, DecodesTheServiceAnswerInOrder) {
    EXPECT_TRUE(decodeValue<std::vector<ProviderInfo>>(wireFixture("providers.json")) == expectedProviders());
}

TEST(ProviderInfo, DefaultsAreWrittenOutAndAbsentMembersLeftOut) {
    for (const char* json : {R"({"id": "a", "display_name": "A"})",
                             R"({"id": "a", "display_name": "A", "instance_key": null, "enabled": null, "balance": null})"}) {
        const ProviderInfo info = ProviderInfo::decode(parseJSON(json));
        EXPECT_TRUE(info == (ProviderInfo{.id = "a", .displayName = "A"})) << json;
        EXPECT_EQ(info.encode(), parseJSON(R"({"id": "a", "display_name": "A", "instance_key": "", "enabled": false})"));
    }
    // An empty balance object is a present balance with nothing in it.
    const ProviderInfo emptyBalance = ProviderInfo::decode(parseJSON(R"({"id": "a", "display_name": "A", "balance": {}})"));
    EXPECT_TRUE(emptyBalance.balance == ProviderBalance{});
}

TEST(ProviderBalance, TheOlderAmountKeyCountsOnlyWhenTheNewOneIsMissingOrNull) {
    struct Case {
        const char* json;
        std::optional<double> amount;
    };
    const Case cases[] = {
        {R"({"balance_usd": 4.5})", 4.5},
        {R"({"balance_amount": null, "balance_usd": 3})", 3},
        {R"({"balance_amount": 2, "balance_usd": 3})", 2},
        {R"({"balance_amount": 0, "balance_usd": 3})", 0},
        {R"({"balance_amount": null, "balance_usd": null})", std::nullopt},
        {R"({"currency": "EUR"})", std::nullopt},
    };
    for (const Case& c : cases) {
        const ProviderBalance balance = ProviderBalance::decode(parseJSON(c.json));
        EXPECT_EQ(balance.balanceAmount, c.amount) << c.json;
    }
    // The older key reads back under the new one and sets no currency.
    const ProviderBalance old = ProviderBalance::decode(parseJSON(R"({"balance_usd": 4.5})"));
    EXPECT_FALSE(old.currency.has_value());
    EXPECT_EQ(old.encode(), parseJSON(R"({"balance_amount": 4.5})"));
    EXPECT_TRUE(keysOf(ProviderBalance{}.encode()).empty());
}

TEST(ProviderInfo, CardKeyJoinsProviderAndInstanceUnchanged) {
    struct Case {
        const char* providerID;
        const char* instanceKey;
        const char* cardKey;
    };
    const Case cases[] = {
        {"openai", "", "openai"}, {"aws", "prod", "aws:prod"}, {"aws", " ", "aws: "},
        {"a:b", "c:d", "a:b:c:d"}, {"", "x", ":x"},          {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProviderInfo::cardKey(c.providerID, c.instanceKey), c.cardKey);
    }
    EXPECT_EQ((ProviderInfo{.id = "aws", .instanceKey = "prod"}.cardKey()), "aws:prod");
    EXPECT_EQ((ProviderInfo{.id = "aws"}.cardKey()), "aws");
}

TEST(ProviderInfo, ProviderScopeIsTheTextBeforeTheFirstColonCharacter) {
    struct Case {
        const char* cardKey;
        const char* providerID;
    };
    const Case cases[] = {
        {"openai", "openai"},
        {"aws:prod", "aws"},
        {"a:b:c", "a"},
        {":x", ""},
        {"", ""},
        {"aws: ", "aws"},
        {"\u65E5\u672C:\u6771\u4EAC", "\u65E5\u672C"},
        {"caf\u00E9:x", "caf\u00E9"},
        // A combining mark joins the first ":" into another character; the second one counts.
        {"a:\u0301b:c", "a:\u0301b"},
        // A prepended mark joins the ":" after it; no ":" character is left.
        {"x\u0600:y", "x\u0600:y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProviderInfo::providerScope(c.cardKey), c.providerID) << c.cardKey;
    }
}

TEST(ProviderInfo, RoundTripsThroughJSONText) {
    expectRoundTrip(expectedProviders());
    expectRoundTrip(ProviderInfo{});
    expectRoundTrip(ProviderBalance{.balanceAmount = -0.5, .isEstimated = false});
}

}  // namespace
}  // namespace outlayer
