#pragma once

#include "OutlayerKit/wire/CurrencyMap.h"
#include "OutlayerKit/wire/ProviderInfo.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace outlayer {

// Whether a listed service is a connected provider account or a subscription.
enum class ServiceItemKind : unsigned char { provider, subscription };

// fromRawValue<ServiceItemKind>(text) reads exactly these two texts; rawValue(kind) writes them.
template <>
struct RawValues<ServiceItemKind> {
    static constexpr std::array<std::pair<ServiceItemKind, std::string_view>, 2> table{{
        {ServiceItemKind::provider, "provider"},
        {ServiceItemKind::subscription, "subscription"},
    }};
};

// One row of the service list: a provider account joined with its breakdown row, or a subscription.
struct ServiceItem {
    // Provider items: the card key (provider id, or provider id ":" instance key). Subscriptions: the
    // provider id alone.
    std::string id{};
    std::string providerID{};
    std::string instanceKey{};
    ServiceItemKind kind = ServiceItemKind::provider;
    std::string displayName{};
    // Month-to-date spend per currency from the matching breakdown row; empty without one.
    CurrencyMap totals{};
    // Provider items: the prepaid balance as the service sent it. Subscriptions: none.
    std::optional<ProviderBalance> balance{};
    // The matching breakdown row has model rows.
    bool hasBreakdown = false;
    std::optional<std::string> usageDisplay{};

    // The kind's raw value, ":" and the id ("provider:p:work", "subscription:s"): the item's stable
    // key for navigation routes, colour slots and single-item donut groups.
    std::string routeKey() const;
    // The spend under the code; 0 when there is none.
    double total(const std::string& currencyCode) const;
    // Some currency's spend is above 0.
    bool hasSpending() const;
    bool isProvider() const noexcept { return kind == ServiceItemKind::provider; }
    // The key of the currency section the item is listed under: the display key of its positive
    // spend; else its balance's currency; else the display key of its (non-positive) totals; else the
    // preferred code, or "" without one. A key of several currencies joins their codes with U+0000.
    std::string displayCurrency(const std::optional<std::string>& preferred) const;

    friend bool operator==(const ServiceItem&, const ServiceItem&) = default;
};

}  // namespace outlayer
