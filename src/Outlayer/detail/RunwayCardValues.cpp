/*
 * Builds the runway card. Burn lines come one per code, taken from the seven-day burn map in
 * CurrencyMath's order and passed through DetailFigures::currenciesOrPrimary. The caption depends
 * on how many lines there are, and the runway texts are passed through unchanged.
 */
#include "Outlayer/detail/RunwayCardValues.h"

#include "Outlayer/detail/DetailFigures.h"
#include "OutlayerKit/money/CurrencyMath.h"

#include <utility>

namespace outlayer {

RunwayCardValues RunwayCardValues::of(const MtdSummary& scopedSummary, const std::optional<std::string>& primaryCurrency,
                                      const std::string& locale, RunwayTexts runway) {
    const std::vector<std::string> codes = DetailFigures::currenciesOrPrimary(
        CurrencyMath::orderedCurrencies(scopedSummary.burnRate7Day, primaryCurrency), primaryCurrency);
    // Zero codes or one code give the plain caption. Two or more add "(BY CURRENCY)".
    RunwayCardValues card{.burnCaption = codes.size() < 2 ? "BURN RATE" : "BURN RATE (BY CURRENCY)",
                          .runway = std::move(runway)};
    for (const std::string& code : codes) {
        const double burn = CurrencyMath::amount(scopedSummary.burnRate7Day, code);
        // A burn that is zero, negative or NaN is muted.
        card.burnLines.push_back(BurnLine{.currency = code,
                                          .text = DetailFigures::burnRateText(burn, code, locale),
                                          .muted = !(burn > 0)});
    }
    return card;
}

}  // namespace outlayer
