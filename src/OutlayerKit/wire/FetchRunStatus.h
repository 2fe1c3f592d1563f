#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// The state of one provider account in a run, as the service reports it.
struct ProviderRunSummary {
    std::string providerID{};
    // Missing or null reads as empty.
    std::string instanceKey{};
    std::string state{};
    std::optional<std::int64_t> eventsIngested{};
    std::optional<std::string> errorMessage{};

    static ProviderRunSummary decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const ProviderRunSummary&, const ProviderRunSummary&) = default;
};

// A run's status ("running", …, passed through as sent) and its providers in the service's order.
struct FetchRunStatus {
    std::string runID{};
    std::string status{};
    std::vector<ProviderRunSummary> providers{};

    static FetchRunStatus decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const FetchRunStatus&, const FetchRunStatus&) = default;
};

}  // namespace outlayer
