/*
 * Builds the dashboard's service list and its ordering. `build` joins each enabled provider
 * account with its non-subscription breakdown row by (provider id, instance key), then appends one
 * item per subscription row. Each item is turned once into an OrderKey that caches its display
 * currency, that currency's codes, its sort group and a collation key of its name, so the
 * comparator `before` does no locale work per comparison. The keys carry each item's original
 * index, are stable-sorted, and the items are then moved out in key order. `areInIncreasingOrder`
 * offers the same comparison for two loose items, and `currencyGroups` walks an already sorted
 * list to mark where each currency section starts.
 */
#include "OutlayerKit/dashboard/ServiceItems.h"

#include "OutlayerKit/dashboard/NumberOrder.h"
#include "OutlayerKit/money/CurrencyMath.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

namespace outlayer::ServiceItems {
namespace {

// A collator is not shared between threads: each thread keeps its own for the current default
// locale, and makes a new one when that locale changes.
const icu::Collator* userCollator() {
    struct Cached {
        std::string localeName;
        std::unique_ptr<icu::Collator> collator;
    };
    thread_local Cached cached;
    const icu::Locale& locale = icu::Locale::getDefault();
    // The locale name is stored next to the collator, so a change of the default locale on this
    // thread is noticed on the next call. A failed creation is stored as null, which makes the
    // next call try again and makes callers fall back to byte order.
    if (!cached.collator || cached.localeName != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            collator.reset();
        }
        cached = {locale.getName(), std::move(collator)};
    }
    return cached.collator.get();
}

// The name's collation sort key: two keys compare (as bytes) as the collator compares the names.
// Without a collator, the UTF-8 bytes themselves, which order by code point.
std::string nameKey(const icu::Collator* collator, const std::string& name) {
    if (collator == nullptr) {
        return name;
    }
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    // Called first without a buffer to learn the key's length, which includes a terminating zero
    // byte; a result of 0 or less leaves the key empty.
    std::string key(static_cast<std::size_t>(std::max(collator->getSortKey(text, nullptr, 0), 0)), '\0');
    if (!key.empty()) {
        collator->getSortKey(text, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
        key.pop_back();  // the terminating zero byte
    }
    return key;
}

// What the list order looks at, worked out once per item.
struct OrderKey {
    // Position in build's unsorted items vector, used to move the item out once the keys are
    // sorted.
    std::size_t index;
    // Points into build's items vector, which is filled completely before any key is made, so the
    // pointer stays valid while the keys are sorted.
    const ServiceItem* item;
    std::string currency;
    // The codes of `currency`, one by one (spending items only).
    std::vector<std::string> codes;
    int group;
    // The collation sort key rather than the display name, so plain byte comparison of two keys
    // gives the locale's order.
    std::string name;
};

OrderKey orderKey(std::size_t index, const ServiceItem& item, const std::optional<std::string>& preferred,
                  const icu::Collator* collator) {
    OrderKey key{index, &item, item.displayCurrency(preferred), {}, sortGroup(item), nameKey(collator, item.displayName)};
    // Codes are split out only for spending items, because only group 0 is compared amount by
    // amount per code.
    if (key.group == 0) {
        key.codes = CurrencyMath::displayCurrencyCodes(key.currency);
    }
    return key;
}

// Larger amounts first and NaN after every number; nothing when the two are equivalent. Comparing
// by difference, as in `b − a < 0`, would call two infinities or any NaN both "not first" without
// being equal, which no sort may be given.
std::optional<bool> largerFirst(double a, double b) noexcept {
    // Reversing the arguments of a NaN-first ascending order gives larger-first with NaN last. For
    // a = 10 and b = NaN, ascending(NaN, 10) is true, so 10 is listed first. For 3 and 3, or for
    // two NaNs, both calls are false and the tie falls through as nullopt.
    if (NumberOrder::ascending(b, a, NumberOrder::NaNPlace::first)) {
        return true;
    }
    if (NumberOrder::ascending(a, b, NumberOrder::NaNPlace::first)) {
        return false;
    }
    return std::nullopt;
}

// A balance without an amount counts as 0 among the balance-only items.
double balanceAmount(const ServiceItem& item) noexcept {
    return item.balance && item.balance->balanceAmount ? *item.balance->balanceAmount : 0.0;
}

bool before(const OrderKey& a, const OrderKey& b, const std::optional<std::string>& preferred) {
    // An empty currency sorts last, then the preferred code, then the other keys in byte order.
    // With preferred EUR, the keys USD, EUR and "" sort as EUR, USD, "".
    if (a.currency != b.currency) {
        if (a.currency.empty()) {
            return false;
        }
        if (b.currency.empty()) {
            return true;
        }
        if (preferred) {
            if (a.currency == *preferred) {
                return true;
            }
            if (b.currency == *preferred) {
                return false;
            }
        }
        return a.currency < b.currency;
    }
    if (a.group != b.group) {
        return a.group < b.group;
    }
    if (a.group == 0) {
        // Both items share the same currency key here, so a's codes are b's codes too. The first
        // code whose totals are not equivalent decides the order.
        for (const std::string& code : a.codes) {
            if (const auto first = largerFirst(a.item->total(code), b.item->total(code))) {
                return *first;
            }
        }
    } else if (a.group == 1) {
        if (const auto first = largerFirst(balanceAmount(*a.item), balanceAmount(*b.item))) {
            return *first;
        }
    }
    // Any remaining tie falls to the collated name. Items equal on the name as well keep their
    // input order through the stable sort.
    return a.name < b.name;
}

ServiceItem providerItem(const ProviderInfo& provider, const ProviderBreakdown* row, int instances) {
    ServiceItem item;
    item.id = provider.cardKey();
    item.providerID = provider.id;
    item.instanceKey = provider.instanceKey;
    item.kind = ServiceItemKind::provider;
    item.displayName = provider.shortName && !provider.shortName->empty() ? *provider.shortName : provider.displayName;
    // `instances` counts the enabled accounts with this provider id. The label is appended only
    // for two or more, giving for example "Name · Work". The short name is used when it is
    // non-empty.
    if (instances >= 2 && provider.instanceLabel && !provider.instanceLabel->empty()) {
        item.displayName += " \u00B7 ";
        item.displayName += *provider.instanceLabel;
    }
    // The balance is taken even without a breakdown row. An item without a row keeps empty totals
    // and so lands in group 1 or 2.
    item.balance = provider.balance;
    if (row != nullptr) {
        item.totals = row->totals;
        item.hasBreakdown = !row->modelBreakdown.empty();
        item.usageDisplay = row->usageDisplay;
    }
    return item;
}

ServiceItem subscriptionItem(const ProviderBreakdown& row) {
    ServiceItem item;
    // A subscription's id is the provider id alone, and it never carries a balance.
    item.id = row.providerID;
    item.providerID = row.providerID;
    item.instanceKey = row.instanceKey;
    item.kind = ServiceItemKind::subscription;
    item.displayName = row.displayName;
    item.totals = row.totals;
    item.hasBreakdown = !row.modelBreakdown.empty();
    item.usageDisplay = row.usageDisplay;
    return item;
}

}  // namespace

std::vector<ServiceItem> build(const std::optional<std::vector<ProviderInfo>>& providers,
                               const std::optional<std::vector<ProviderBreakdown>>& breakdown,
                               const std::optional<std::string>& preferred) {
    std::vector<const ProviderInfo*> enabled;
    std::unordered_map<std::string, int> instances;
    if (providers) {
        for (const ProviderInfo& provider : *providers) {
            // Disabled accounts are neither listed nor counted toward their provider's instance
            // count.
            if (provider.enabled) {
                enabled.push_back(&provider);
                ++instances[provider.id];
            }
        }
    }

    std::vector<const ProviderBreakdown*> subscriptions;
    std::unordered_map<JoinKey, const ProviderBreakdown*> rows;
    if (breakdown) {
        for (const ProviderBreakdown& row : *breakdown) {
            // Any kind other than "subscription" is treated as a provider row. A later row with
            // the same join key replaces an earlier one.
            if (row.kind == "subscription") {
                subscriptions.push_back(&row);
            } else {
                rows.insert_or_assign(JoinKey{row.providerID, row.instanceKey}, &row);
            }
        }
    }

    std::vector<ServiceItem> items;
    items.reserve(enabled.size() + subscriptions.size());
    for (const ProviderInfo* provider : enabled) {
        const auto row = rows.find(JoinKey{provider->id, provider->instanceKey});
        // Every enabled provider's id is already in `instances`, so the subscript only reads the
        // count here.
        items.push_back(providerItem(*provider, row == rows.end() ? nullptr : row->second, instances[provider->id]));
    }
    for (const ProviderBreakdown* row : subscriptions) {
        items.push_back(subscriptionItem(*row));
    }

    const icu::Collator* collator = userCollator();
    std::vector<OrderKey> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        keys.push_back(orderKey(i, items[i], preferred, collator));
    }
    // The sort is stable, so items that `before` finds equivalent keep the
    // providers-then-subscriptions input order.
    std::stable_sort(keys.begin(), keys.end(),
                     [&preferred](const OrderKey& a, const OrderKey& b) { return before(a, b, preferred); });
    std::vector<ServiceItem> sorted;
    sorted.reserve(items.size());
    for (const OrderKey& key : keys) {
        // Each item is moved out by its original index, leaving `items` with moved-from values
        // that are then discarded.
        sorted.push_back(std::move(items[key.index]));
    }
    return sorted;
}

std::vector<std::optional<std::string>> currencyGroups(const std::vector<ServiceItem>& items,
                                                       const std::optional<std::string>& preferred) {
    std::vector<std::optional<std::string>> titles;
    titles.reserve(items.size());
    std::string previous;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string key = items[i].displayCurrency(preferred);
        // A title is given only where a non-empty key differs from the previous item's. An empty
        // key still becomes `previous`, so the first non-empty item after a run of empty ones gets
        // a title. The keys EUR, EUR, USD give nothing, nothing, "USD".
        if (i == 0 || key.empty() || key == previous) {
            titles.emplace_back();
        } else {
            std::string title;
            // A key of several codes becomes one title joined by " · ", so EUR and USD give "EUR ·
            // USD".
            for (const std::string& code : CurrencyMath::displayCurrencyCodes(key)) {
                if (!title.empty()) {
                    title += " \u00B7 ";
                }
                title += code;
            }
            titles.emplace_back(std::move(title));
        }
        previous = std::move(key);
    }
    return titles;
}

int sortGroup(const ServiceItem& item) {
    // Spending takes precedence over a balance: an item with both is in group 0.
    if (item.hasSpending()) {
        return 0;
    }
    return item.balance ? 1 : 2;
}

bool areInIncreasingOrder(const ServiceItem& a, const ServiceItem& b, const std::optional<std::string>& preferred) {
    const icu::Collator* collator = userCollator();
    // Fresh keys, including two collation keys, are built on every call. The indices 0 and 1 are
    // never read by `before`.
    return before(orderKey(0, a, preferred, collator), orderKey(1, b, preferred, collator), preferred);
}

}  // namespace outlayer::ServiceItems
