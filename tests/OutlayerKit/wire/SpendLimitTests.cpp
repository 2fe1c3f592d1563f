#include "OutlayerKit/wire/SpendLimit.h"

#include "WireTestSupport.h"

#include <limits>

namespace outlayer {
namespace {

using test::expectRoundTrip;

TEST(SpendLimit, UncountedSpendDefaultsToAnEmptyMapThatIsAlwaysWritten) {
    const char* base = R"({"amount": 500, "currency": "USD", "warn_percent": 80, "spent": 650.5, "percent": 130, "level": "critical")";
    const SpendLimit expected{.amount = 500, .currency = "USD", .warnPercent = 80, .spent = 650.5, .percent = 130,
                              .level = SpendLevel::critical};
    for (const std::string tail : {"}", R"(, "not_counted": null})"}) {
        const SpendLimit limit = SpendLimit::decode(parseJSON(base + tail));
        EXPECT_TRUE(limit == expected) << tail;
        EXPECT_EQ(*limit.encode().member("not_counted"), JSONValue(JSONObject{})) << tail;
    }
}

TEST(SpendLimit, EqualityComparesMapsAsMapsAndAmountsAsNumbers) {
    const auto limit = [](const char* notCounted) {
        return SpendLimit::decode(parseJSON(std::string(R"({"amount": 1, "currency": "USD", "warn_percent": 80, "spent": 0,
            "percent": 0, "level": "ok", "not_counted": )") + notCounted + "}"));
    };
    EXPECT_TRUE(limit(R"({"EUR": 1, "GBP": 2})") == limit(R"({"GBP": 2, "EUR": 1.0})"));
    EXPECT_FALSE(limit(R"({"EUR": 1})") == limit(R"({"EUR": 1, "GBP": 0})"));
    const SpendLimit notANumber{.amount = std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(notANumber == notANumber);
}

TEST(SpendLimit, LimitsAndCardsRoundTripThroughJSONText) {
    for (const SpendLevel level : {SpendLevel::ok, SpendLevel::warning, SpendLevel::critical}) {
        expectRoundTrip(SpendLimit{.amount = 0.1, .currency = "EUR", .warnPercent = 0, .spent = 1e-9, .percent = -5,
                                   .level = level, .notCounted = {{"USD", 3.25}, {"JPY", 1e12}}});
        expectRoundTrip(LimitCard{.providerID = "p", .instanceKey = "", .displayName = "P", .level = level, .percent = 130});
    }
    EXPECT_EQ(LimitCard{}.encode(),
              parseJSON(R"({"provider_id": "", "instance_key": "", "display_name": "", "level": "ok", "percent": 0})"));
}

}  // namespace
}  // namespace outlayer
