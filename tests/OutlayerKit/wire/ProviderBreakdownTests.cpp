#include "OutlayerKit/wire/ProviderBreakdown.h"

#include "WireTestSupport.h"

namespace outlayer {
namespace {

using test::expectRoundTrip;
using test::wireFixture;

std::vector<ProviderBreakdown> expectedBreakdown() {
    return {
        ProviderBreakdown{
            .providerID = "openai",
            .displayName = "OpenAI",
            .totals = {{"USD", 512.4}},
            .instanceKey = "",
            .kind = "provider",
            .breakdownLabel = "Models",
            .modelBreakdown = {
                {.model = "gpt-4o", .displayName = "GPT-4o", .amount = 400, .currency = "USD", .group = "Chat",
                 .surface = "ai_usage", .displayValue = "$400.00", .valueTooltip = "Input and output tokens",
                 .usageDisplay = "900k tokens", .servedByNote = "via Azure", .isCredit = false},
                {.model = "promo", .displayName = "Promotional credit", .amount = -20.5, .currency = "USD",
                 .isCredit = true},
                {.model = "embeddings", .displayName = "Embeddings", .amount = 132.9, .currency = "USD"},
            },
            .usageDisplay = "1.2M tokens",
        },
        ProviderBreakdown{.providerID = "notion", .displayName = "Notion", .kind = "subscription",
                          .breakdownLabel = "Breakdown"},
        ProviderBreakdown{.providerID = "hetzner", .displayName = "Hetzner", .totals = {{"EUR", 38.1}},
                          .instanceKey = "eu", .kind = "provider", .breakdownLabel = "Breakdown"},
    };
}

TEST(ProviderBreakdown, DecodesTheServiceAnswerInOrder) {
    EXPECT_TRUE(decodeValue<std::vector<ProviderBreakdown>>(wireFixture("breakdown.json")) == expectedBreakdown());
}

TEST(ProviderBreakdown, DefaultsFillMissingOrNullMembersAndAreWrittenOut) {
    const ProviderBreakdown withDefaults{.providerID = "p", .displayName = "P", .totals = {}, .instanceKey = "",
                                         .kind = "provider", .breakdownLabel = "Breakdown", .modelBreakdown = {}};
    const char* sparse[] = {
        R"({"provider_id": "p", "display_name": "P"})",
        R"({"provider_id": "p", "display_name": "P", "totals": null, "instance_key": null, "kind": null,
            "breakdown_label": null, "model_breakdown": null, "usage_display": null})",
    };
    for (const char* json : sparse) {
        EXPECT_TRUE(ProviderBreakdown::decode(parseJSON(json)) == withDefaults) << json;
    }
    EXPECT_EQ(withDefaults.encode(), parseJSON(R"({"provider_id": "p", "display_name": "P", "totals": {}, "instance_key": "",
        "kind": "provider", "breakdown_label": "Breakdown", "model_breakdown": []})"));

    // A present empty kind is kept, not replaced.
    EXPECT_EQ(ProviderBreakdown::decode(parseJSON(R"({"provider_id": "p", "display_name": "P", "kind": ""})")).kind, "");
}

TEST(ModelBreakdownRow, WholeAndFractionalAmountsReadAlikeAndNullFlagsAreAbsent) {
    const auto row = [](const char* amount) {
        return ModelBreakdownRow::decode(parseJSON(std::string(R"({"model": "m", "display_name": "M", "currency": "USD",
            "is_credit": null, "amount": )") + amount + "}"));
    };
    EXPECT_TRUE(row("12") == row("12.0"));
    EXPECT_FALSE(row("12").isCredit.has_value());
    EXPECT_EQ(row("12").encode(), parseJSON(R"({"model": "m", "display_name": "M", "amount": 12, "currency": "USD"})"));
}

TEST(ProviderBreakdown, RoundTripsThroughJSONText) {
    expectRoundTrip(expectedBreakdown());
    expectRoundTrip(ProviderBreakdown{});
}

}  // namespace
}  // namespace outlayer
