#pragma once

#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/wire/ProviderBreakdown.h"
#include "OutlayerKit/wire/ProviderInfo.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The service list: provider accounts joined with their breakdown rows, plus the subscriptions, in
// list order (preferred currency first, spending before balances, larger amounts first, then by name).
namespace outlayer::ServiceItems {

// Pairs a breakdown row with a provider account.
struct JoinKey {
    std::string providerID;
    std::string instanceKey;

    friend bool operator==(const JoinKey&, const JoinKey&) = default;
};

// One item per enabled provider account (with its breakdown row's spend, when there is one) and one
// per subscription row, sorted by `areInIncreasingOrder` with a stable sort. Absent lists count as
// empty; breakdown rows of no enabled account are dropped.
std::vector<ServiceItem> build(const std::optional<std::vector<ProviderInfo>>& providers,
                               const std::optional<std::vector<ProviderBreakdown>>& breakdown,
                               const std::optional<std::string>& preferred);

// For each item of a sorted list, the title of the currency section that starts there ("EUR",
// "EUR · USD"), or nothing: at the first item, for an item without a currency, and where the
// currency stays the same.
std::vector<std::optional<std::string>> currencyGroups(const std::vector<ServiceItem>& items,
                                                       const std::optional<std::string>& preferred);

// 0 for an item with spending, 1 for one with a balance and no spending, 2 for the rest.
int sortGroup(const ServiceItem& item);

// Whether `a` is listed before `b`: by currency section (preferred first, items without a currency
// last), then sort group, then amount (larger first; a NaN amount after every number), then name in
// the user's locale (ICU's default locale, one collator per thread). A strict weak order for any
// amounts, so it is safe in the standard sorts.
bool areInIncreasingOrder(const ServiceItem& a, const ServiceItem& b, const std::optional<std::string>& preferred);

}  // namespace outlayer::ServiceItems

template <>
struct std::hash<outlayer::ServiceItems::JoinKey> {
    std::size_t operator()(const outlayer::ServiceItems::JoinKey& key) const noexcept {
        const std::size_t first = std::hash<std::string>{}(key.providerID);
        return first ^ (std::hash<std::string>{}(key.instanceKey) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
    }
};
