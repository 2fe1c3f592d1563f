/*
 * Checks the money and note labels. BalanceLabel and ForecastLabel format amounts in a currency
 * for a locale, SummaryStrip builds label/value rows per currency, and WindowCompleteness words
 * the incomplete-month notes. Every expectation is a fixed en-US string or an absent optional.
 */
#include "OutlayerUI/notices/BalanceLabel.h"
#include "OutlayerUI/notices/ForecastLabel.h"
#include "OutlayerUI/notices/SummaryStrip.h"
#include "OutlayerUI/notices/WindowCompleteness.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace outlayer {
namespace {

using Text = std::optional<std::string>;

// An unset primaryDisplay means the label has to format the amount itself.
ProviderBalance balance(std::optional<double> amount, Text currency, Text primaryDisplay = std::nullopt) {
    ProviderBalance b;
    b.balanceAmount = amount;
    b.currency = std::move(currency);
    b.primaryDisplay = std::move(primaryDisplay);
    return b;
}

TEST(BalanceLabel, PrefersTheServicesTextThenTheAmount) {
    struct Case {
        const char* name;
        std::optional<ProviderBalance> balance;
        std::string text;
        Text leftUnderUSD;
        Text leftUnderEUR;
    };
    // Non-empty service text wins and is used under any currency. Otherwise the amount is
    // formatted, the code is read case-insensitively and a missing code means dollars. leftText
    // answers only when the balance's currency matches the one asked for, and a missing balance or
    // amount shows a dash.
    const Case cases[] = {
        {"no balance", std::nullopt, "—", std::nullopt, std::nullopt},
        {"nothing to show", balance(std::nullopt, "USD"), "—", std::nullopt, std::nullopt},
        {"service's text", balance(12, "USD", "12 credits"), "12 credits", "12 credits left", "12 credits left"},
        {"empty service text", balance(12.5, "usd", ""), "$12.50", "$12.50 left", std::nullopt},
        {"lower-case code", balance(7, "eur"), "€7.00", std::nullopt, "€7.00 left"},
        {"no currency is dollars", balance(3.25, std::nullopt), "$3.25", "$3.25 left", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BalanceLabel::text(c.balance, "en-US"), c.text);
        EXPECT_EQ(BalanceLabel::leftText(c.balance, "USD", "en-US"), c.leftUnderUSD);
        EXPECT_EQ(BalanceLabel::leftText(c.balance, "EUR", "en-US"), c.leftUnderEUR);
    }
    // The whole forms truncate the cents, so 99.99 shows as $99 rather than $100, and no amount
    // gives no text.
    EXPECT_EQ(BalanceLabel::wholeLeftText(99.99, "USD", "en-US"), "$99 left");
    EXPECT_EQ(BalanceLabel::wholeText(99.99, "USD", "en-US"), "$99");
    EXPECT_EQ(BalanceLabel::wholeLeftText(std::nullopt, "USD", "en-US"), std::nullopt);
    EXPECT_EQ(BalanceLabel::wholeText(std::nullopt, "USD", "en-US"), std::nullopt);
}

TEST(ForecastLabel, OnlyPositiveFiniteForecasts) {
    // 1234.9 is cut to 1,234 with a grouping separator, not rounded up to 1,235.
    EXPECT_EQ(ForecastLabel::text(1234.9, "USD", "en-US"), "$1,234 forecast");
    EXPECT_EQ(ForecastLabel::amountText(1234.9, "USD", "en-US"), "$1,234");
    // Missing, zero, negative, NaN and infinite forecasts all yield no text.
    for (const std::optional<double> forecast :
         {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-5.0),
          std::optional<double>(std::numeric_limits<double>::quiet_NaN()),
          std::optional<double>(std::numeric_limits<double>::infinity())}) {
        EXPECT_EQ(ForecastLabel::text(forecast, "USD", "en-US"), std::nullopt);
        EXPECT_EQ(ForecastLabel::amountText(forecast, "USD", "en-US"), std::nullopt);
    }
}

TEST(SummaryStrip, ItemsPerCurrencyWithTheirLabels) {
    using Item = SummaryStrip::Item;
    struct Case {
        const char* name;
        CurrencyMap spent;
        std::optional<CurrencyMap> forecast, left;
        Text preferred;
        std::vector<Item> items;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With nothing spent there is one Spent row at zero, in the preferred currency or in dollars.
    // With one currency the labels carry no code, and forecast and left are truncated, a left of
    // zero still showing. With several currencies each label gets its code and the preferred code
    // leads. Forecasts of zero or NaN are dropped, and a code found only in the forecast still
    // gets a zero Spent row ahead of its forecast; GBP is listed before USD.
    const Case cases[] = {
        {"nothing at all", {}, std::nullopt, std::nullopt, std::nullopt, {{"Spent", "$0.00"}}},
        {"nothing, preferred euro", {}, std::nullopt, std::nullopt, "EUR", {{"Spent", "€0.00"}}},
        {"one currency",
         {{"USD", 12.5}},
         CurrencyMap{{"USD", 40.7}},
         CurrencyMap{{"USD", 0.0}},
         std::nullopt,
         {{"Spent", "$12.50"}, {"Forecast", "$40"}, {"Left", "$0"}}},
        {"two currencies, preferred first",
         {{"EUR", 3}, {"USD", 12.5}},
         CurrencyMap{{"EUR", 0.0}, {"USD", nan}},
         std::nullopt,
         "USD",
         {{"Spent USD", "$12.50"}, {"Spent EUR", "€3.00"}}},
        {"a code only in the forecast",
         {{"USD", 1}},
         CurrencyMap{{"GBP", 9.9}},
         std::nullopt,
         std::nullopt,
         {{"Spent GBP", "£0.00"}, {"Forecast GBP", "£9"}, {"Spent USD", "$1.00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SummaryStrip::items(c.spent, c.forecast, c.left, c.preferred, "en-US"), c.items);
    }
}

TEST(WindowCompleteness, CardAndTotalNotes) {
    const Text note = "Hasn't finished loading this month's data yet";
    // Only an explicit false completeness with the other two flags false gets the note. Unknown
    // completeness, or either flag set, suppresses it.
    EXPECT_EQ(WindowCompleteness::cardNote(false, false, false), note);
    EXPECT_EQ(WindowCompleteness::cardNote(std::nullopt, false, false), std::nullopt);
    EXPECT_EQ(WindowCompleteness::cardNote(true, false, false), std::nullopt);
    EXPECT_EQ(WindowCompleteness::cardNote(false, true, false), std::nullopt);
    EXPECT_EQ(WindowCompleteness::cardNote(false, false, true), std::nullopt);

    // The total note needs a positive count and switches between singular and plural wording.
    EXPECT_EQ(WindowCompleteness::totalNote(std::nullopt), std::nullopt);
    EXPECT_EQ(WindowCompleteness::totalNote(0), std::nullopt);
    EXPECT_EQ(WindowCompleteness::totalNote(-1), std::nullopt);
    EXPECT_EQ(WindowCompleteness::totalNote(1),
              "1 service hasn't finished loading this month's data yet, so this total may be low.");
    EXPECT_EQ(WindowCompleteness::totalNote(2),
              "2 services haven't finished loading this month's data yet, so this total may be low.");
}

}  // namespace
}  // namespace outlayer
