#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Rules the detail page's cards and its breakdown section share.
namespace outlayer::DetailFigures {

// The codes, or when there are none the primary currency alone ("USD" without one), so a card always
// shows at least one line.
std::vector<std::string> currenciesOrPrimary(std::vector<std::string> codes, const std::optional<std::string>& primary);

// The value rounded half away from zero as a whole count. NaN counts 0; a value past the 64-bit range
// (+∞ included, from a ratio over a vanishing rate) counts the largest whole number, never 0.
std::int64_t roundedCount(double value) noexcept;

// "No recent spend" for a seven-day burn that is not above 0, else the rate text ("$1.20 / day").
std::string burnRateText(double burn, std::string_view currencyCode, std::string_view localeID);

}  // namespace outlayer::DetailFigures
