#include "OutlayerKit/wire/MtdSummary.h"

#include "WireTestSupport.h"

namespace outlayer {
namespace {

using test::expectRoundTrip;
using test::keysOf;
using test::wireFixture;

const char* const kRequiredOnly =
    R"({"mtd": {"USD": 1}, "burn_rate_7day": {}, "forecast": {}, "days_remaining": -1, "previous_month": {}})";

MtdSummary expectedSummary() {
    return MtdSummary{
        .mtd = {{"USD", 1234.56}, {"EUR", 80}},
        .burnRate7Day = {{"USD", 41.2}, {"EUR", 2.5}},
        .forecast = {{"USD", 1900.75}, {"EUR", 120}},
        .daysRemaining = 12,
        .perProviderBurn = std::map<std::string, CurrencyMap>{{"openai", {{"USD", 30.5}}}, {"hetzner", {{"EUR", 2.5}}}},
        .previousMonth = {{"USD", 1780.1}, {"EUR", 95}},
        .incompleteCardCount = 1,
        .newestFetchedAt = "2024-05-19T08:15:02.123Z",
        .enabledProviderCount = 4,
        .staleCards = std::vector<StaleCard>{
            {.providerID = "github", .instanceKey = "acme", .displayName = "GitHub (acme)", .days = 3, .blocked = false},
            {.providerID = "vercel", .instanceKey = "", .displayName = "Vercel", .blocked = true},
        },
        .credits = CurrencyMap{{"USD", 25}},
        .previousMonthCredits = CurrencyMap{},
        .limitCards = std::vector<LimitCard>{
            {.providerID = "openai", .instanceKey = "", .displayName = "OpenAI", .level = SpendLevel::warning, .percent = 84},
            {.providerID = "aws", .instanceKey = "prod", .displayName = "AWS (prod)", .level = SpendLevel::critical,
             .percent = 130},
        },
    };
}

TEST(MtdSummary, DecodesTheServiceAnswer) {
    EXPECT_TRUE(MtdSummary::decode(wireFixture("summary.json")) == expectedSummary());
}

TEST(MtdSummary, OptionalMembersStayAbsentAndAreLeftOutWhenWritten) {
    const MtdSummary summary = MtdSummary::decode(parseJSON(kRequiredOnly));
    EXPECT_TRUE(summary == (MtdSummary{.mtd = {{"USD", 1}}, .daysRemaining = -1}));
    EXPECT_EQ(keysOf(summary.encode()),
              (std::set<std::string>{"mtd", "burn_rate_7day", "forecast", "days_remaining", "previous_month"}));

    // Null is absent; an empty map is present and differs from it.
    JSONValue withNull = parseJSON(kRequiredOnly);
    withNull.objectValue()->set("per_provider_burn", nullptr);
    JSONValue withEmpty = parseJSON(kRequiredOnly);
    withEmpty.objectValue()->set("per_provider_burn", JSONObject{});
    const MtdSummary nullBurn = MtdSummary::decode(withNull);
    const MtdSummary emptyBurn = MtdSummary::decode(withEmpty);
    EXPECT_FALSE(nullBurn.perProviderBurn.has_value());
    EXPECT_TRUE(emptyBurn.perProviderBurn.has_value() && emptyBurn.perProviderBurn->empty());
    EXPECT_FALSE(nullBurn == emptyBurn);
    EXPECT_TRUE(keysOf(emptyBurn.encode()).contains("per_provider_burn"));
}

TEST(MtdSummary, RoundTripsThroughJSONText) {
    expectRoundTrip(expectedSummary());
    expectRoundTrip(MtdSummary{});
    expectRoundTrip(StaleCard{.providerID = "p", .instanceKey = "", .displayName = "P", .days = 0, .blocked = true});
}

}  // namespace
}  // namespace outlayer
