#pragma once

#include "OutlayerKit/wire/CurrencyMap.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The strip of month totals per currency: spent, forecast and what is left.
namespace outlayer::SummaryStrip {

struct Item {
    // "Spent", "Forecast" or "Left", with " " and the code when several currencies are shown.
    std::string label;
    std::string value;

    friend bool operator==(const Item&, const Item&) = default;
};

// Per currency (every code of the three maps, ascending, the preferred one first; else the preferred
// code or USD alone): the spend always, the forecast when it is a positive number, what is left when
// the left totals hold the code.
std::vector<Item> items(const CurrencyMap& spent, const std::optional<CurrencyMap>& forecast,
                        const std::optional<CurrencyMap>& left, const std::optional<std::string>& preferredCurrency,
                        std::string_view localeID);

}  // namespace outlayer::SummaryStrip
