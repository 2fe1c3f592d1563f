/*
 * Builds the forecast card with one block per currency code, ordered by CurrencyMath from the
 * forecast map with the primary currency and passed through DetailFigures::currenciesOrPrimary.
 * Each block carries its forecast, last month's change and the used fraction, which feeds both the
 * bar and the percent text. usedFraction and changeLabel are pure helpers that `of` combines per
 * code.
 */
#include "Outlayer/detail/ForecastCardValues.h"

#include "Outlayer/detail/DetailFigures.h"
#include "OutlayerKit/money/CurrencyMath.h"

#include <algorithm>
#include <cmath>

namespace outlayer {

ForecastCardValues ForecastCardValues::of(const MtdSummary& scopedSummary, const CurrencyMap& mtdTotals,
                                          const std::optional<std::string>& primaryCurrency,
                                          Formatters::TimePoint now) {
    const std::vector<std::string> codes = DetailFigures::currenciesOrPrimary(
        CurrencyMath::orderedCurrencies(scopedSummary.forecast, primaryCurrency), primaryCurrency);
    ForecastCardValues card;
    for (const std::string& code : codes) {
        const double forecast = CurrencyMath::amount(scopedSummary.forecast, code);
        // Last month's figure counts its credits as well as its spend, so the comparison is made
        // on the same footing as the forecast.
        const double previous = CurrencyMath::amount(scopedSummary.previousMonth, code) +
                                CurrencyMath::amount(scopedSummary.previousMonthCredits, code);
        // For example, a forecast of 100, 30 spent and 10 in credits gives 0.4.
        const double fraction = usedFraction(forecast, CurrencyMath::amount(mtdTotals, code),
                                             CurrencyMath::amount(scopedSummary.credits, code));
        Block block{.currency = code,
                    .forecast = forecast,
                    .change = changeLabel(previous, forecast, now),
                    .bar = ForecastBar{fraction},
                    .usedText = PercentLabel::text(fraction) + " of forecast used"};
        // A single-currency card leaves codeText empty, so no code is drawn beside the amount.
        if (codes.size() > 1) {
            block.codeText = code;
        }
        card.blocks.push_back(std::move(block));
    }
    return card;
}

double ForecastCardValues::usedFraction(double forecast, double spent, double credits) noexcept {
    // The negated comparison rejects zero, negative and NaN forecasts alike, and it also keeps the
    // division below from dividing by zero.
    if (!(forecast > 0)) {
        return 0;
    }
    const double fraction = (spent + credits) / forecast;
    // Results above 1 and infinite results clamp to 1, and negative ones clamp to 0. A NaN is
    // mapped to 0, since clamp does not handle it.
    return std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
}

std::optional<ForecastCardValues::ChangeLabel> ForecastCardValues::changeLabel(double previous, double forecast,
                                                                               Formatters::TimePoint now) {
    // Written as negations, these checks also reject NaN figures. Equal figures give no label
    // rather than "0%".
    if (!(previous > 0) || !(forecast > 0) || previous == forecast) {
        return std::nullopt;
    }
    const double change = (forecast - previous) / previous;
    // For example, previous 100 and forecast 112 give a change of 0.12, a count of 12 and "12% vs
    // " plus last month's name, with arrow.up. A change whose rounded count is 0 reads "< 1%".
    const std::int64_t percent = DetailFigures::roundedCount(std::abs(change) * 100);
    return ChangeLabel{
        .title = (percent == 0 ? std::string("< 1%") : std::to_string(percent) + "%") + " vs " +
                 Formatters::monthName(now, -1),
        .symbol = change >= 0 ? "arrow.up" : "arrow.down",
    };
}

}  // namespace outlayer
