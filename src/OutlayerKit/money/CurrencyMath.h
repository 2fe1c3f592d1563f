#pragma once

#include "OutlayerKit/wire/CurrencyMap.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// The shared rules for amounts kept per currency: listing order, lookup and the display key.
namespace outlayer::CurrencyMath {

// The separator of the codes in a display key that stands for several currencies.
inline constexpr char displayCurrencySeparator = '\0';

// The map's codes in ascending order.
std::vector<std::string> sortedCurrencies(const CurrencyMap& totals);

// The codes in ascending order, with the preferred code moved to the front when it is one of them.
std::vector<std::string> orderedCurrencies(const CurrencyMap& totals, const std::optional<std::string>& preferred);

// The same order over the union of the codes of several maps.
std::vector<std::string> orderedCurrencies(std::initializer_list<CurrencyMap> maps,
                                           const std::optional<std::string>& preferred);

// The amount under the code; 0 when the map is absent or lacks the code.
double amount(const std::optional<CurrencyMap>& totals, const std::string& code);
double amount(const CurrencyMap& totals, const std::string& code);

// The one key under which the map is shown: the preferred code when the map has it, otherwise all
// its codes in ascending order joined by `displayCurrencySeparator` (empty for an empty map).
std::string displayCurrency(const CurrencyMap& totals, const std::optional<std::string>& preferred);

// The codes of a display key, one by one (empty pieces dropped).
std::vector<std::string> displayCurrencyCodes(const std::string& displayCurrency);

}  // namespace outlayer::CurrencyMath
