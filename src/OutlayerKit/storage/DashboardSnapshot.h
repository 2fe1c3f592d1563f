#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerKit/wire/Preferences.h"
#include "OutlayerKit/wire/ProviderBreakdown.h"
#include "OutlayerKit/wire/ProviderInfo.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {

// The dashboard as last shown, and the content of the cache file.
struct DashboardSnapshot {
    using Time = std::chrono::system_clock::time_point;

    std::optional<MtdSummary> summary{};
    std::vector<ProviderBreakdown> breakdown{};
    std::vector<ProviderInfo> providers{};
    // When the content was last fetched from the service.
    std::optional<Time> fetchedAt{};
    // When the last refresh run took place.
    std::optional<Time> lastRunAt{};
    std::optional<Preferences> preferences{};

    // The cache file's object: the keys "summary", "breakdown", "providers", "fetchedAt",
    // "lastRunAt" and "preferences"; the nested values in the service's own form; times as
    // "2024-05-01T10:00:00Z" (whole seconds, UTC). "breakdown" and "providers" are required, the
    // others may be missing or null. Throws DecodingError.
    static DashboardSnapshot decode(const JSONValue& json);
    // Leaves absent members out. Throws EncodingError (a number that is not finite, for one).
    JSONValue encode() const;

    // The preferences' display locale, "en-US" when there is none (an empty one stays empty).
    std::string displayLocale() const;
    std::optional<std::string> primaryCurrency() const;
    // A summary, or else at least one provider.
    bool hasContent() const;

    // The key of one card in the bookkeeping of per-card summaries: provider id, U+001F and instance
    // key, always all three. Not the provider card key, which uses ":" and drops an empty instance.
    static std::string scopeKey(std::string_view provider, std::string_view instanceKey);

    friend bool operator==(const DashboardSnapshot&, const DashboardSnapshot&) = default;
};

}  // namespace outlayer
