#pragma once

#include "OutlayerKit/storage/MenuBarDisplayMode.h"
#include "OutlayerKit/wire/CurrencyMap.h"

#include <optional>
#include <string>
#include <string_view>

// The amount text of the panel item.
namespace outlayer::MenuBarTitle {

// "—" when not configured or without spend totals. Otherwise the month's spend in whole units of the
// given currency (else the alphabetically first of the totals, else USD), and in the
// mtdAndBalance mode "/" and the balance in that currency when the balance totals hold it.
std::string text(bool configured, const std::optional<std::string>& currencyCode,
                 const std::optional<CurrencyMap>& spendTotals, const std::optional<CurrencyMap>& balanceTotals,
                 MenuBarDisplayMode mode, std::string_view localeID);

}  // namespace outlayer::MenuBarTitle
