/*
 * Lists, looks up and keys amounts kept per currency code, with no shared state. sortedCurrencies
 * takes the codes in the map's own order, and both orderedCurrencies forms pass that list through
 * preferredFirst to lift a preferred code to the front. displayCurrency builds the single key a
 * map is shown under, and displayCurrencyCodes splits such a key back into its codes.
 */
#include "OutlayerKit/money/CurrencyMath.h"

#include <algorithm>
#include <set>

namespace outlayer::CurrencyMath {

namespace {

std::vector<std::string> preferredFirst(std::vector<std::string> ascending, const std::optional<std::string>& preferred) {
    if (preferred) {
        if (const auto found = std::find(ascending.begin(), ascending.end(), *preferred); found != ascending.end()) {
            // Rotating only the range up to the found code moves it to the front and keeps the
            // rest ascending: ["EUR","GBP","USD"] with "USD" preferred becomes
            // ["USD","EUR","GBP"]. A preferred code that is absent leaves the list as it is.
            std::rotate(ascending.begin(), found, found + 1);
        }
    }
    return ascending;
}

}  // namespace

std::vector<std::string> sortedCurrencies(const CurrencyMap& totals) {
    std::vector<std::string> codes;
    codes.reserve(totals.size());
    for (const auto& entry : totals) {
        codes.push_back(entry.first);  // a std::map iterates in ascending key order
    }
    return codes;
}

std::vector<std::string> orderedCurrencies(const CurrencyMap& totals, const std::optional<std::string>& preferred) {
    return preferredFirst(sortedCurrencies(totals), preferred);
}

std::vector<std::string> orderedCurrencies(std::initializer_list<CurrencyMap> maps,
                                           const std::optional<std::string>& preferred) {
    // The set drops codes that appear in several maps and keeps the union ascending before the
    // preferred code is lifted.
    std::set<std::string> codes;
    for (const CurrencyMap& map : maps) {
        for (const auto& entry : map) {
            codes.insert(entry.first);
        }
    }
    return preferredFirst({codes.begin(), codes.end()}, preferred);
}

double amount(const CurrencyMap& totals, const std::string& code) {
    const auto found = totals.find(code);
    return found == totals.end() ? 0 : found->second;
}

double amount(const std::optional<CurrencyMap>& totals, const std::string& code) {
    return totals ? amount(*totals, code) : 0;
}

std::string displayCurrency(const CurrencyMap& totals, const std::optional<std::string>& preferred) {
    // The preferred code stands alone only when the map holds it; otherwise every code is joined,
    // even if the preferred one is missing.
    if (preferred && totals.count(*preferred) != 0) {
        return *preferred;
    }
    std::string key;
    bool first = true;
    for (const auto& entry : totals) {
        if (!first) {
            key += displayCurrencySeparator;
        }
        key += entry.first;
        first = false;
    }
    return key;
}

std::vector<std::string> displayCurrencyCodes(const std::string& displayCurrency) {
    std::vector<std::string> codes;
    std::size_t start = 0;
    // Using <= runs the loop once even for an empty key. Then end is 0, nothing is pushed and an
    // empty list results. For "EUR\0USD" the pieces are "EUR" and "USD", and adjacent separators
    // give empty pieces that the end > start test drops.
    while (start <= displayCurrency.size()) {
        std::size_t end = displayCurrency.find(displayCurrencySeparator, start);
        if (end == std::string::npos) {
            end = displayCurrency.size();
        }
        if (end > start) {
            codes.push_back(displayCurrency.substr(start, end - start));
        }
        start = end + 1;
    }
    return codes;
}

}  // namespace outlayer::CurrencyMath
