/*
 * Composes the panel's amount text: the month's spend in one chosen currency, optionally followed
 * by the balance in that same currency.
 */
#include "OutlayerUI/status/MenuBarTitle.h"

#include "OutlayerKit/money/CurrencyMath.h"
#include "OutlayerKit/money/Formatters.h"

namespace outlayer::MenuBarTitle {

std::string text(bool configured, const std::optional<std::string>& currencyCode,
                 const std::optional<CurrencyMap>& spendTotals, const std::optional<CurrencyMap>& balanceTotals,
                 MenuBarDisplayMode mode, std::string_view localeID) {
    if (!configured || !spendTotals) {
        return "—";
    }
    // USD is used only when no code is given and the spend totals yield no currency.
    std::string currency = "USD";
    if (currencyCode) {
        currency = *currencyCode;
    } else if (const auto ordered = CurrencyMath::orderedCurrencies(*spendTotals, std::nullopt); !ordered.empty()) {
        currency = ordered.front();
    }
    // The amount is requested even when an explicit code matches none of the totals.
    std::string title = Formatters::wholeMoney(CurrencyMath::amount(*spendTotals, currency), currency, localeID);
    if (mode == MenuBarDisplayMode::mtdAndBalance && balanceTotals) {
        // A balance in any other currency is never converted; in that case the title shows the
        // spend alone.
        if (const auto balance = balanceTotals->find(currency); balance != balanceTotals->end()) {
            title += "/" + Formatters::wholeMoney(balance->second, currency, localeID);
        }
    }
    return title;
}

}  // namespace outlayer::MenuBarTitle
