#pragma once

#include "OutlayerKit/wire/ProviderInfo.h"

#include <optional>
#include <string>
#include <string_view>

// The texts of a prepaid balance.
namespace outlayer::BalanceLabel {

// The service's own text when it sent one, else the amount in the balance's currency (USD when it
// names none); "—" without a balance or an amount.
std::string text(const std::optional<ProviderBalance>& balance, std::string_view localeID);

// "<balance> left" under a donut of one currency: the service's text, or the amount when the balance
// is in the donut's currency; none for a balance in another currency.
std::optional<std::string> leftText(const std::optional<ProviderBalance>& balance, std::string_view displayCurrency,
                                    std::string_view localeID);

// The amount in whole units, with " left" for the first; none without an amount.
std::optional<std::string> wholeLeftText(std::optional<double> amount, std::string_view currencyCode,
                                         std::string_view localeID);
std::optional<std::string> wholeText(std::optional<double> amount, std::string_view currencyCode,
                                     std::string_view localeID);

}  // namespace outlayer::BalanceLabel
