#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/CurrencyMap.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace outlayer {

// How close a card is to its spend limit, as the service judged it.
enum class SpendLevel : unsigned char { ok, warning, critical };

template <>
struct RawValues<SpendLevel> {
    static constexpr std::array<std::pair<SpendLevel, std::string_view>, 3> table{{
        {SpendLevel::ok, "ok"},
        {SpendLevel::warning, "warning"},
        {SpendLevel::critical, "critical"},
    }};
};

// The full spend limit of one provider card.
struct SpendLimit {
    double amount{};
    std::string currency{};
    std::int64_t warnPercent{};
    double spent{};
    // Whole percent as the service computed it; may exceed 100.
    std::int64_t percent{};
    SpendLevel level{};
    // Spend per currency that the limit does not count; a missing or null member reads as empty.
    CurrencyMap notCounted{};

    static SpendLimit decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const SpendLimit&, const SpendLimit&) = default;
};

// The compact form of a limit in the month-to-date summary.
struct LimitCard {
    std::string providerID{};
    std::string instanceKey{};
    std::string displayName{};
    SpendLevel level{};
    std::int64_t percent{};

    static LimitCard decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const LimitCard&, const LimitCard&) = default;
};

}  // namespace outlayer
