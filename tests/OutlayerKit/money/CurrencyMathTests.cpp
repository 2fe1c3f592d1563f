/*
 * Tests the currency helpers that order codes, look up amounts and pack several codes into one
 * display string, then the dashboard derivations built on provider rows. The `provider` and
 * `burning` helpers build compact `ProviderInfo` and `MtdSummary` fixtures. The `balanceTotals`
 * and `runway` cases rely on those fixtures in a fixed order, so the position of each row matters.
 * Runway expectations are checked both for a single provider, optionally narrowed by instance key,
 * and for the whole account.
 */
#include "OutlayerKit/money/CurrencyMath.h"
#include "OutlayerKit/money/DashboardDerived.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using Codes = std::vector<std::string>;

// `orderedCurrencies` expects ascending order, with the preferred code moved to the front only
// when it is present in the map; the remaining codes stay ascending, so "GBP" over EUR, GBP, USD
// gives GBP, EUR, USD.
TEST(CurrencyMath, OrdersCodesAscendingWithThePreferredFirst) {
    const CurrencyMap totals{{"EUR", 1}, {"USD", 2}, {"GBP", 3}};
    EXPECT_EQ(CurrencyMath::sortedCurrencies(totals), (Codes{"EUR", "GBP", "USD"}));
    EXPECT_EQ(CurrencyMath::orderedCurrencies(totals, "USD"), (Codes{"USD", "EUR", "GBP"}));
    EXPECT_EQ(CurrencyMath::orderedCurrencies(totals, "GBP"), (Codes{"GBP", "EUR", "USD"}));
    // JPY is absent from the map, so nothing is moved and the plain sorted order results.
    EXPECT_EQ(CurrencyMath::orderedCurrencies(totals, "JPY"), (Codes{"EUR", "GBP", "USD"}));
    EXPECT_EQ(CurrencyMath::orderedCurrencies(totals, std::nullopt), (Codes{"EUR", "GBP", "USD"}));
    // The preferred code is matched exactly, so lowercase "usd" does not pick out "USD".
    EXPECT_EQ(CurrencyMath::orderedCurrencies(totals, "usd"), (Codes{"EUR", "GBP", "USD"}));  // exact codes
    EXPECT_EQ(CurrencyMath::orderedCurrencies(CurrencyMap{}, "USD"), Codes{});

    // Over several maps: their union, each code once.
    EXPECT_EQ(CurrencyMath::orderedCurrencies({totals, {{"JPY", 0}, {"EUR", 5}}, {}}, "JPY"),
              (Codes{"JPY", "EUR", "GBP", "USD"}));
    // JPY appears above only with amount 0, yet it is still listed and moved first, so presence of
    // a key, not a nonzero amount, decides membership; maps that are all empty give no codes.
    EXPECT_EQ(CurrencyMath::orderedCurrencies({CurrencyMap{}, CurrencyMap{}}, "USD"), Codes{});
}

// Covers both `amount` overloads: a missing code or a missing map both read as 0, and no error is
// reported.
TEST(CurrencyMath, AmountIsZeroWhenAbsent) {
    const CurrencyMap totals{{"USD", 12.5}};
    EXPECT_EQ(CurrencyMath::amount(totals, "USD"), 12.5);
    EXPECT_EQ(CurrencyMath::amount(totals, "EUR"), 0);
    EXPECT_EQ(CurrencyMath::amount(std::optional<CurrencyMap>(), "USD"), 0);
    EXPECT_EQ(CurrencyMath::amount(std::optional<CurrencyMap>(totals), "USD"), 12.5);
}

// With the preferred code present, only that code is returned; otherwise every code is returned in
// ascending order, separated by NUL characters.
TEST(CurrencyMath, DisplayCurrencyIsThePreferredCodeOrAllCodesJoinedByNUL) {
    const CurrencyMap totals{{"USD", 1}, {"EUR", 2}};
    // The length argument is required, because a literal with an embedded NUL would otherwise be
    // cut at the NUL, leaving just "EUR".
    const std::string both("EUR\0USD", 7);
    EXPECT_EQ(CurrencyMath::displayCurrency(totals, "USD"), "USD");
    EXPECT_EQ(CurrencyMath::displayCurrency(totals, "CHF"), both);
    EXPECT_EQ(CurrencyMath::displayCurrency(totals, std::nullopt), both);
    // An empty map gives an empty string even when a preferred code is passed.
    EXPECT_EQ(CurrencyMath::displayCurrency({}, "USD"), "");
    // An empty code is kept and sorts before "USD", so the result is a NUL followed by "USD": 4
    // bytes, with a leading separator.
    EXPECT_EQ(CurrencyMath::displayCurrency({{"", 1}, {"USD", 2}}, std::nullopt), std::string("\0USD", 4));

    // `displayCurrencyCodes` reverses the packing: it splits on NUL, and a string without NUL
    // gives one code.
    EXPECT_EQ(CurrencyMath::displayCurrencyCodes(both), (Codes{"EUR", "USD"}));
    EXPECT_EQ(CurrencyMath::displayCurrencyCodes("USD"), Codes{"USD"});
    EXPECT_EQ(CurrencyMath::displayCurrencyCodes(""), Codes{});
    // Empty pieces are dropped: leading, doubled and trailing NULs in these 11 bytes leave only
    // EUR and USD.
    EXPECT_EQ(CurrencyMath::displayCurrencyCodes(std::string("\0EUR\0\0USD\0", 11)), (Codes{"EUR", "USD"}));
}

// Builds a test row. A balance is attached only when an amount or a currency is given, so a row
// like mistral with neither has no balance object at all.
ProviderInfo provider(std::string id, bool enabled, std::optional<double> balance, std::optional<std::string> currency = {},
                      std::string instanceKey = {}) {
    ProviderInfo row{.id = std::move(id), .displayName = "x", .instanceKey = std::move(instanceKey), .enabled = enabled};
    if (balance || currency) {
        row.balance = ProviderBalance{.balanceAmount = balance, .currency = std::move(currency)};
    }
    return row;
}

// Six rows cover lowercase codes, a missing currency, a disabled row, a missing amount, a negative
// amount and an instance-keyed duplicate provider id.
TEST(DashboardDerived, BalanceTotalsSumEnabledBalancesPerUpperCaseCurrency) {
    const std::vector<ProviderInfo> rows = {
        provider("openai", true, 10, "usd"),
        provider("mistral", true, 5),            // no currency: USD
        provider("aws", false, 100, "USD"),      // disabled
        provider("gcp", true, std::nullopt, "EUR"),  // no amount
        provider("azure", true, -2.5, "eur"),
        provider("aws", true, 7, "USD", "prod"),
    };
    // USD is 10 (openai, "usd" uppercased) + 5 (mistral, no currency, counted as USD) + 7 (enabled
    // aws prod) = 22; the disabled aws 100 is excluded, and EUR is only azure's -2.5.
    EXPECT_EQ(DashboardDerived::balanceTotals(rows, std::nullopt, std::nullopt, false),
              (CurrencyMap{{"USD", 22}, {"EUR", -2.5}}));
    // Filtering by "aws" leaves only the enabled prod row, so the total is 7; adding instance
    // "staging" matches no row.
    EXPECT_EQ(DashboardDerived::balanceTotals(rows, "aws", std::nullopt, false), (CurrencyMap{{"USD", 7}}));
    EXPECT_EQ(DashboardDerived::balanceTotals(rows, "aws", "staging", false), CurrencyMap{});
    // With the last flag set, the totals are empty even though enabled balances exist; absent rows
    // also give an empty map.
    EXPECT_EQ(DashboardDerived::balanceTotals(rows, std::nullopt, std::nullopt, true), CurrencyMap{});
    EXPECT_EQ(DashboardDerived::balanceTotals(std::nullopt, std::nullopt, std::nullopt, false), CurrencyMap{});

    // The disabled aws row is not counted, so filtering by aws gives 1 row and no filter gives 5
    // of the 6 rows.
    EXPECT_EQ(DashboardDerived::enabledProviders(rows, "aws", std::nullopt).size(), 1u);
    EXPECT_EQ(DashboardDerived::enabledProviders(rows, std::nullopt, std::nullopt).size(), 5u);
}

// Builds a summary holding only the 7-day burn per currency and, optionally, burn per provider id.
MtdSummary burning(CurrencyMap burnRate7Day, std::optional<std::map<std::string, CurrencyMap>> perProvider = {}) {
    return MtdSummary{.burnRate7Day = std::move(burnRate7Day), .perProviderBurn = std::move(perProvider)};
}

// Runway is the balance divided by the burn in the same currency, for example openai 30 USD over
// 10 USD per day gives 3 days.
TEST(DashboardDerived, RunwayOfOneService) {
    const std::vector<ProviderInfo> rows = {provider("openai", true, 30, "usd"), provider("mistral", true, std::nullopt),
                                            provider("aws", true, 40, "USD", "prod"), provider("aws", true, 90, "USD", "dev"),
                                            provider("gcp", false, 50, "USD")};
    // Each case bundles the inputs to `runway` with the `RunwayInfo` it must equal.
    struct Case {
        std::optional<MtdSummary> summary;
        std::string providerID;
        std::optional<std::string> instanceKey;
        bool isSubscription;
        RunwayInfo expected;
    };
    // A zero burn in the matching currency, next to a burn in another one, yields
    // currencyMismatch. A provider with no balance yields noPrepaid while it burns and none when
    // the burn is 0. An unknown or disabled id, or a missing row, yields none. The subscription
    // flag yields noPrepaid. For aws, prod gives 40/10 = 4, dev gives 90/10 = 9, and qa yields
    // none.
    const std::vector<Case> cases = {
        {burning({{"USD", 10}}), "openai", std::nullopt, false, RunwayInfo::days(3)},
        {burning({{"USD", 0}, {"EUR", 4}}), "openai", std::nullopt, false, RunwayInfo::currencyMismatch()},
        {burning({}), "openai", std::nullopt, false, RunwayInfo::idle()},
        {std::nullopt, "openai", std::nullopt, false, RunwayInfo::idle()},
        {burning({{"USD", 1}}), "mistral", std::nullopt, false, RunwayInfo::noPrepaid()},
        {burning({{"USD", 0}}), "mistral", std::nullopt, false, RunwayInfo::none()},
        {burning({{"USD", 10}}), "anthropic", std::nullopt, false, RunwayInfo::none()},
        {burning({{"USD", 10}}), "gcp", std::nullopt, false, RunwayInfo::none()},  // disabled
        {burning({{"USD", 10}}), "openai", std::nullopt, true, RunwayInfo::noPrepaid()},
        // Without an instance key the first enabled row of the provider counts.
        {burning({{"USD", 10}}), "aws", std::nullopt, false, RunwayInfo::days(4)},
        {burning({{"USD", 10}}), "aws", "dev", false, RunwayInfo::days(9)},
        {burning({{"USD", 10}}), "aws", "qa", false, RunwayInfo::none()},
    };
    // The stream suffix names the provider and instance, with "-" for no instance, so a failing
    // case can be identified within the loop.
    for (const auto& c : cases) {
        EXPECT_EQ(DashboardDerived::runway(rows, c.summary, c.providerID, c.instanceKey, c.isSubscription), c.expected)
            << c.providerID << " " << c.instanceKey.value_or("-");
    }
    // Without rows there is nothing to measure, so even a positive burn gives none.
    EXPECT_EQ(DashboardDerived::runway(std::nullopt, burning({{"USD", 1}}), "openai", std::nullopt, false), RunwayInfo::none());
}

// With no provider id, the runway is the shortest one across providers, using each provider's own
// burn.
TEST(DashboardDerived, RunwayOfTheAccountIsTheShortest) {
    const std::vector<ProviderInfo> rows = {provider("openai", true, 120, "USD"), provider("aws", true, 45, "EUR", "prod"),
                                            provider("mistral", true, std::nullopt), provider("gcp", false, 1, "USD")};
    const auto account = [&](const std::optional<MtdSummary>& summary, const std::vector<ProviderInfo>& providers) {
        return DashboardDerived::runway(providers, summary, std::nullopt, std::nullopt, false);
    };
    // Per-provider burn is keyed by provider id, without the instance.
    EXPECT_EQ(account(burning({{"USD", 1}}, {{{"openai", {{"USD", 10}}}, {"aws", {{"EUR", 10}}}}}), rows), RunwayInfo::days(4.5));
    // Only openai has a burn entry, so aws is ignored and 120/10 = 12 days results.
    EXPECT_EQ(account(burning({}, {{{"openai", {{"USD", 10}}}}}), rows), RunwayInfo::days(12));
    // openai holds USD but burns EUR, and aws holds EUR but burns USD, so no currency matches.
    EXPECT_EQ(account(burning({}, {{{"openai", {{"EUR", 3}}}, {"aws", {{"USD", 2}}}}}), rows), RunwayInfo::currencyMismatch());
    // A per-provider burn of 0 yields idle even though the account-level burn is 5 USD; without a
    // per-provider map the result is also idle.
    EXPECT_EQ(account(burning({{"USD", 5}}, {{{"openai", {{"USD", 0}}}}}), rows), RunwayInfo::idle());
    EXPECT_EQ(account(burning({{"USD", 5}}), rows), RunwayInfo::idle());
    EXPECT_EQ(account(std::nullopt, rows), RunwayInfo::idle());
    // Only mistral, which has no balance, and the disabled gcp remain, so gcp's burn does not
    // count and noPrepaid results.
    EXPECT_EQ(account(burning({{"USD", 5}}, {{{"gcp", {{"USD", 1}}}}}), {rows[2], rows[3]}), RunwayInfo::noPrepaid());
    EXPECT_EQ(account(burning({{"USD", 0}}), {rows[2]}), RunwayInfo::none());
    EXPECT_EQ(DashboardDerived::runway(rows, burning({{"USD", 5}}), std::nullopt, std::nullopt, true), RunwayInfo::noPrepaid());

    // `dayCount` returns the stored figure; equality depends on the day count, and idle differs
    // from none.
    EXPECT_EQ(RunwayInfo::days(3).dayCount(), 3);
    EXPECT_NE(RunwayInfo::days(3), RunwayInfo::days(4));
    EXPECT_NE(RunwayInfo::idle(), RunwayInfo::none());
}

}  // namespace
}  // namespace outlayer
