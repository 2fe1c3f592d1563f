#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/CurrencyMap.h"
#include "OutlayerKit/wire/SpendLimit.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// A card whose data is old or cannot be fetched.
struct StaleCard {
    std::string providerID{};
    std::string instanceKey{};
    std::string displayName{};
    // Days since the card's data was last updated; none when it never was.
    std::optional<std::int64_t> days{};
    // The card cannot connect at all, so a refresh alone will not help.
    bool blocked{};

    static StaleCard decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const StaleCard&, const StaleCard&) = default;
};

// The account's (or one card's) spend this month. Optional members stay absent when the service
// leaves them out: readers tell an absent map or list from an empty one.
struct MtdSummary {
    CurrencyMap mtd{};
    CurrencyMap burnRate7Day{};
    CurrencyMap forecast{};
    std::int64_t daysRemaining{};
    // Keyed by provider id (not card key), then by currency.
    std::optional<std::map<std::string, CurrencyMap>> perProviderBurn{};
    CurrencyMap previousMonth{};
    std::optional<std::int64_t> incompleteCardCount{};
    // The timestamp text as the service sent it.
    std::optional<std::string> newestFetchedAt{};
    std::optional<std::int64_t> enabledProviderCount{};
    std::optional<std::vector<StaleCard>> staleCards{};
    std::optional<CurrencyMap> credits{};
    std::optional<CurrencyMap> previousMonthCredits{};
    std::optional<std::vector<LimitCard>> limitCards{};

    static MtdSummary decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const MtdSummary&, const MtdSummary&) = default;
};

}  // namespace outlayer
