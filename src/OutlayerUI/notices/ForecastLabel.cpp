/*
 * Formats a month's forecast as a whole-unit amount, with or without the word "forecast".
 */
#include "OutlayerUI/notices/ForecastLabel.h"

#include "OutlayerKit/money/Formatters.h"

#include <cmath>

namespace outlayer::ForecastLabel {

std::optional<std::string> amountText(std::optional<double> forecast, std::string_view currencyCode,
                                      std::string_view localeID) {
    // isfinite rejects infinities and NaN, and the negated comparison also rejects zero and
    // negatives.
    if (!forecast || !std::isfinite(*forecast) || !(*forecast > 0)) {
        return std::nullopt;
    }
    return Formatters::wholeMoney(*forecast, currencyCode, localeID);
}

std::optional<std::string> text(std::optional<double> forecast, std::string_view currencyCode,
                                std::string_view localeID) {
    auto amount = amountText(forecast, currencyCode, localeID);
    // The word is appended only to a present amount.
    if (amount) {
        *amount += " forecast";
    }
    return amount;
}

}  // namespace outlayer::ForecastLabel
