/*
 * Lays out spent, forecast and left values per currency for the summary strip, in the order
 * orderedCurrencies gives.
 */
#include "OutlayerUI/notices/SummaryStrip.h"

#include "OutlayerKit/money/CurrencyMath.h"
#include "OutlayerKit/money/Formatters.h"

#include <cmath>

namespace outlayer::SummaryStrip {

std::vector<Item> items(const CurrencyMap& spent, const std::optional<CurrencyMap>& forecast,
                        const std::optional<CurrencyMap>& left, const std::optional<std::string>& preferredCurrency,
                        std::string_view localeID) {
    std::vector<std::string> currencies =
        CurrencyMath::orderedCurrencies({spent, forecast.value_or(CurrencyMap{}), left.value_or(CurrencyMap{})},
                                        preferredCurrency);
    // With no codes in any map, one column still shows, in the preferred currency or USD.
    if (currencies.empty()) {
        currencies.push_back(preferredCurrency.value_or("USD"));
    }
    // Codes are appended to labels only when two or more currencies are shown, so a
    // single-currency strip reads "Spent", "Forecast", "Left".
    const bool several = currencies.size() >= 2;
    std::vector<Item> result;
    for (const std::string& code : currencies) {
        const std::string suffix = several ? " " + code : "";
        result.push_back({"Spent" + suffix, Formatters::money(CurrencyMath::amount(spent, code), code, localeID)});
        if (forecast) {
            if (const auto it = forecast->find(code);
                it != forecast->end() && std::isfinite(it->second) && it->second > 0) {
                result.push_back({"Forecast" + suffix, Formatters::wholeMoney(it->second, code, localeID)});
            }
        }
        if (left) {
            if (const auto it = left->find(code); it != left->end()) {
                result.push_back({"Left" + suffix, Formatters::wholeMoney(it->second, code, localeID)});
            }
        }
    }
    return result;
}

}  // namespace outlayer::SummaryStrip
