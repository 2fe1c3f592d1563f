/*
 * Derives what the service list needs from one item's per-currency totals and optional balance:
 * its route key, its spend under a code, whether it spends at all, and the currency section it is
 * listed under.
 */
#include "OutlayerKit/dashboard/ServiceItem.h"

#include "OutlayerKit/money/CurrencyMath.h"
#include "OutlayerKit/money/DashboardDerived.h"

#include <algorithm>

namespace outlayer {

std::string ServiceItem::routeKey() const {
    std::string key(rawValue(kind));
    key += ':';
    key += id;
    return key;
}

double ServiceItem::total(const std::string& currencyCode) const { return CurrencyMath::amount(totals, currencyCode); }

bool ServiceItem::hasSpending() const {
    return std::any_of(totals.begin(), totals.end(), [](const auto& entry) { return entry.second > 0; });
}

std::string ServiceItem::displayCurrency(const std::optional<std::string>& preferred) const {
    CurrencyMap positive;
    // Only positive amounts are offered for the section key at first, so {USD: 5, EUR: 0} is
    // listed under the key for USD alone, with the zero EUR entry left out.
    for (const auto& [code, amount] : totals) {
        if (amount > 0) {
            positive.emplace(code, amount);
        }
    }
    if (!positive.empty()) {
        return CurrencyMath::displayCurrency(positive, preferred);
    }
    if (balance) {
        return DashboardDerived::balanceCurrency(*balance);
    }
    if (!totals.empty()) {
        return CurrencyMath::displayCurrency(totals, preferred);
    }
    return preferred.value_or(std::string());
}

}  // namespace outlayer
