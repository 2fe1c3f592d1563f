#pragma once

#include <optional>
#include <string>
#include <string_view>

// The month's forecast as a label.
namespace outlayer::ForecastLabel {

// "<whole amount> forecast"; none when the forecast is absent, not finite or not above 0.
std::optional<std::string> text(std::optional<double> forecast, std::string_view currencyCode,
                                std::string_view localeID);
// The same amount without the word.
std::optional<std::string> amountText(std::optional<double> forecast, std::string_view currencyCode,
                                      std::string_view localeID);

}  // namespace outlayer::ForecastLabel
