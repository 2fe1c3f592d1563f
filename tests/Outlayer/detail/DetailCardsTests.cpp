/*
 * Checks the values behind the runway and forecast cards. RunwayTexts turns a runway and a balance
 * label into a headline, a caption and a flag. ForecastCardValues builds one block per forecast
 * currency, each with a filled fraction, a used text and a change label against last month.
 * RunwayCardValues lists burn-rate lines per currency under a caption. A fixed timestamp in May
 * makes every change label name April. NaN and infinite inputs appear throughout to pin how each
 * value is clamped.
 */
#include "Outlayer/detail/ForecastCardValues.h"
#include "Outlayer/detail/RunwayCardValues.h"
#include "Outlayer/detail/RunwayTexts.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace outlayer {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// Used as a placeholder balance label. With it, the caption reads "prepaid balance" instead of
// repeating the label.
constexpr const char* dash = "\u2014";

// 15 May 2024, so last month is April.
const Formatters::TimePoint may2024 = *Formatters::parseISO8601("2024-05-15T12:00:00Z");

TEST(RunwayTexts, EveryKindOfRunway) {
    // Day counts round half up and never drop below zero: 0.5 gives 1 day, while 0.49, negatives
    // and NaN give 0. Infinity gives the largest count the rounding produces. Only noPrepaid, none
    // and currencyMismatch set the third field.
    const struct {
        RunwayInfo info;
        std::string balanceLabel;
        RunwayTexts expected;
    } cases[] = {
        {RunwayInfo::days(0.5), "$40.00", {"1 day left", "$40.00 balance", false}},
        {RunwayInfo::days(0.49), "$40.00", {"0 days left", "$40.00 balance", false}},
        {RunwayInfo::days(1.5), "$40.00", {"2 days left", "$40.00 balance", false}},
        {RunwayInfo::days(1), "$40.00", {"1 day left", "$40.00 balance", false}},
        {RunwayInfo::days(-3), "$40.00", {"0 days left", "$40.00 balance", false}},
        {RunwayInfo::days(-0.5), "$40.00", {"0 days left", "$40.00 balance", false}},
        {RunwayInfo::days(nan), "$40.00", {"0 days left", "$40.00 balance", false}},
        // A balance over a vanishing rate lasts for ever, not for no day at all.
        {RunwayInfo::days(inf), "$40.00", {"9223372036854774784 days left", "$40.00 balance", false}},
        {RunwayInfo::days(12), dash, {"12 days left", "prepaid balance", false}},
        {RunwayInfo::days(12), "3,000 credits", {"12 days left", "3,000 credits balance", false}},
        {RunwayInfo::idle(), "$40.00", {"$40.00", "not draining", false}},
        {RunwayInfo::noPrepaid(), "$40.00", {"Pay-as-you-go", "no prepaid balance", true}},
        {RunwayInfo::none(), dash, {"Pay-as-you-go", "no prepaid balance", true}},
        {RunwayInfo::currencyMismatch(), "€40.00", {dash, "no burn in this balance's currency", true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunwayTexts::of(c.info, c.balanceLabel), c.expected)
            << static_cast<int>(c.info.kind()) << " " << c.info.dayCount();
    }
}

TEST(ForecastCardValues, UsedFraction) {
    // The fraction is (spent + credits) / forecast, clamped to 0 to 1. So 40 + 10 over 100 gives
    // 0.5, and 150 over 100 gives 1. A zero, negative, NaN or infinite forecast gives 0, as does a
    // NaN spend or an infinite spend offset by infinite negative credits.
    const struct {
        double forecast, spent, credits, fraction;
    } cases[] = {
        {100, 40, 0, 0.4},   {100, 40, 10, 0.5}, {0, 40, 0, 0},    {-5, 40, 0, 0},   {nan, 40, 0, 0},
        {100, 150, 0, 1},    {100, -20, 0, 0},   {100, nan, 0, 0}, {inf, 40, 0, 0},  {100, inf, 0, 1},
        {100, inf, -inf, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ForecastCardValues::usedFraction(c.forecast, c.spent, c.credits), c.fraction)
            << c.forecast << " " << c.spent << " " << c.credits;
    }
}

TEST(ForecastCardValues, ChangeLabelAgainstLastMonth) {
    using Label = ForecastCardValues::ChangeLabel;
    // The percentage is the change over last month, rounded: 125 against 100 is 25%, and 200
    // against 40 is 400%. A change that rounds to 0% reads "< 1%" with its arrow, while 0.5%
    // already rounds to 1%. Equal values, a non-positive previous month, a zero forecast or NaN
    // give no label.
    const struct {
        double previous, forecast;
        std::optional<Label> expected;
    } cases[] = {
        {100, 125, Label{"25% vs April", "arrow.up"}},
        {100, 75, Label{"25% vs April", "arrow.down"}},
        {100, 100.4, Label{"< 1% vs April", "arrow.up"}},
        {100, 99.6, Label{"< 1% vs April", "arrow.down"}},
        {100, 100.5, Label{"1% vs April", "arrow.up"}},
        {40, 200, Label{"400% vs April", "arrow.up"}},
        {100, 100, std::nullopt},
        {0, 100, std::nullopt},
        {100, 0, std::nullopt},
        {-10, 100, std::nullopt},
        {nan, 100, std::nullopt},
        {100, nan, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ForecastCardValues::changeLabel(c.previous, c.forecast, may2024), c.expected)
            << c.previous << " -> " << c.forecast;
    }
}

TEST(ForecastCardValues, BlocksPerForecastCurrency) {
    // Trace for USD: spent 80 plus credits 20 over a forecast of 200 gives 0.5. Last month is 100
    // plus 60 in credits, 160, so 200 is 25% up. EUR spends 60 against 50 and is clamped to 1. GBP
    // has a forecast of 0 and no spend.
    MtdSummary summary;
    summary.forecast = {{"USD", 200}, {"EUR", 50}, {"GBP", 0}};
    summary.previousMonth = {{"USD", 100}};
    summary.previousMonthCredits = CurrencyMap{{"USD", 60}};
    summary.credits = CurrencyMap{{"USD", 20}};
    const CurrencyMap spent{{"USD", 80}, {"EUR", 60}};

    const ForecastCardValues card = ForecastCardValues::of(summary, spent, "USD", may2024);
    ASSERT_EQ(card.blocks.size(), 3u);
    // The preferred code first, then ascending.
    EXPECT_EQ(card.blocks[0].currency, "USD");
    EXPECT_EQ(card.blocks[1].currency, "EUR");
    EXPECT_EQ(card.blocks[2].currency, "GBP");
    for (const auto& block : card.blocks) {
        EXPECT_EQ(block.codeText, block.currency);
    }
    // Spent plus credits against the forecast; last month counts its credits too.
    EXPECT_DOUBLE_EQ(card.blocks[0].bar.fraction, 0.5);
    EXPECT_EQ(card.blocks[0].usedText, "50% of forecast used");
    EXPECT_EQ(card.blocks[0].change, (ForecastCardValues::ChangeLabel{"25% vs April", "arrow.up"}));
    EXPECT_DOUBLE_EQ(card.blocks[0].forecast, 200);
    // Spent above the forecast fills the bar; no last month, no change label.
    EXPECT_DOUBLE_EQ(card.blocks[1].bar.fraction, 1);
    EXPECT_EQ(card.blocks[1].usedText, "100% of forecast used");
    EXPECT_EQ(card.blocks[1].change, std::nullopt);
    // A forecast of 0: an empty bar.
    EXPECT_DOUBLE_EQ(card.blocks[2].bar.fraction, 0);
    EXPECT_EQ(card.blocks[2].usedText, "0% of forecast used");
    EXPECT_EQ(card.blocks[2].bar.accessibilityValue(), "0%");
}

TEST(ForecastCardValues, NoForecastShowsOneBlockForThePrimaryOrUSD) {
    for (const auto& [primary, code] : {std::pair<std::optional<std::string>, std::string>{"EUR", "EUR"},
                                        {std::nullopt, "USD"}}) {
        // With no forecast, a single block for the primary currency, or for USD if there is none,
        // shows no code text. It reads 0% even though USD spend exists.
        const ForecastCardValues card = ForecastCardValues::of(MtdSummary{}, CurrencyMap{{"USD", 5}}, primary, may2024);
        ASSERT_EQ(card.blocks.size(), 1u);
        EXPECT_EQ(card.blocks[0].currency, code);
        EXPECT_EQ(card.blocks[0].codeText, std::nullopt);
        EXPECT_EQ(card.blocks[0].usedText, "0% of forecast used");
        EXPECT_EQ(card.blocks[0].change, std::nullopt);
    }
}

TEST(RunwayCardValues, BurnLinesAndCaption) {
    const RunwayTexts runway{"12 days left", "$40.00 balance", false};

    MtdSummary quiet;
    // With no burn rates, one USD line reads "No recent spend" under the plain caption. Several
    // currencies switch to the by-currency caption, with the preferred code first and a zero rate
    // read as no spend.
    RunwayCardValues card = RunwayCardValues::of(quiet, std::nullopt, "en-US", runway);
    EXPECT_EQ(card.burnLines, (std::vector<RunwayCardValues::BurnLine>{{"USD", "No recent spend", true}}));
    EXPECT_EQ(card.burnCaption, "BURN RATE");
    EXPECT_EQ(card.runway, runway);

    MtdSummary burning;
    burning.burnRate7Day = {{"EUR", 0}, {"USD", 1.2}};
    card = RunwayCardValues::of(burning, "USD", "en-US", runway);
    EXPECT_EQ(card.burnLines, (std::vector<RunwayCardValues::BurnLine>{{"USD", "$1.20 / day", false},
                                                                       {"EUR", "No recent spend", true}}));
    EXPECT_EQ(card.burnCaption, "BURN RATE (BY CURRENCY)");
}

}  // namespace
}  // namespace outlayer
