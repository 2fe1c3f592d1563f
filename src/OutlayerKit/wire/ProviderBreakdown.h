#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/CurrencyMap.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// One model, product or plan line of a card's breakdown. The display texts are shown as they came.
struct ModelBreakdownRow {
    std::string model{};
    std::string displayName{};
    double amount{};
    std::string currency{};
    std::optional<std::string> group{};
    // The row's category code ("ai_usage", "cloud_infra", …).
    std::optional<std::string> surface{};
    std::optional<std::string> displayValue{};
    std::optional<std::string> valueTooltip{};
    std::optional<std::string> usageDisplay{};
    std::optional<std::string> servedByNote{};
    // A credit line rather than a charge; absent means not marked.
    std::optional<bool> isCredit{};

    static ModelBreakdownRow decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const ModelBreakdownRow&, const ModelBreakdownRow&) = default;
};

// What one card's (or subscription's) month-to-date spend is made of. Decoding fills the defaults
// below for a missing or null member; building a value by hand applies none of them.
struct ProviderBreakdown {
    static constexpr const char* defaultKind = "provider";
    static constexpr const char* defaultBreakdownLabel = "Breakdown";

    std::string providerID{};
    std::string displayName{};
    CurrencyMap totals{};
    std::string instanceKey{};
    // "provider", "subscription", or any other text passed through.
    std::string kind{};
    std::string breakdownLabel{};
    std::vector<ModelBreakdownRow> modelBreakdown{};
    std::optional<std::string> usageDisplay{};

    static ProviderBreakdown decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const ProviderBreakdown&, const ProviderBreakdown&) = default;
};

}  // namespace outlayer
