#include "Outlayer/detail/DetailFigures.h"

#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/wire/SafeInt.h"

#include <cmath>
#include <limits>

namespace outlayer::DetailFigures {

std::vector<std::string> currenciesOrPrimary(std::vector<std::string> codes, const std::optional<std::string>& primary) {
    if (codes.empty()) {
        codes.push_back(primary.value_or("USD"));
    }
    return codes;
}

std::int64_t roundedCount(double value) noexcept {
    // The clamp reads every non-finite value as 0; only NaN and −∞ mean that here.
    if (value == std::numeric_limits<double>::infinity()) {
        value = std::numeric_limits<double>::max();
    }
    return SafeInt::of(std::round(value));  // std::round takes halves away from zero
}

std::string burnRateText(double burn, std::string_view currencyCode, std::string_view localeID) {
    return burn > 0 ? Formatters::rate(burn, currencyCode, localeID) : "No recent spend";
}

}  // namespace outlayer::DetailFigures
