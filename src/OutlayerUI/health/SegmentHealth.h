#pragma once

#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/refresh/CardHealth.h"
#include "OutlayerKit/refresh/RunIssue.h"
#include "OutlayerKit/wire/ProviderInfo.h"
#include "OutlayerUI/style/NamedColor.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// The health decoration of a donut slice, list row or attention card: level, symbol, tint and tooltip.
struct SegmentHealth {
    // The client-lag cards: card key → the code the last refresh skipped the card with.
    using UnservableCards = std::map<std::string, std::string>;
    using TimePoint = std::chrono::system_clock::time_point;
    // The dashboard's providers by card key.
    using ProvidersByKey = std::map<std::string, ProviderInfo>;

    CardHealth level = CardHealth::unknown;
    // A system symbol name; empty for none.
    std::string symbol;
    NamedColor tint = NamedColor::clear;
    // The card the health was read from; none for subscriptions, services without a provider record
    // and healths built from a run issue.
    std::optional<ProviderInfo> provider;
    // The name used when there is no provider.
    std::string fallbackName;
    std::optional<std::string> tooltipOverride;
    UnservableCards unservableCards;

    // From the provider's last status (unknown without a provider or status).
    static SegmentHealth fromProvider(std::optional<ProviderInfo> provider, std::string fallbackName,
                                      UnservableCards unservableCards);
    // The service's own failure report wins; a run issue speaks only for a card the service reports
    // as healthy or unknown.
    static SegmentHealth fromProviderWithIssue(const ProviderInfo& provider, const std::optional<RunIssue>& issue,
                                               const UnservableCards& unservableCards);
    // A provider item with a provider record reads as that card with its run issue; anything else
    // (subscriptions, services without a record) is unknown under the item's name.
    static SegmentHealth fromItem(const ServiceItem& item, const ProvidersByKey& providersByKey,
                                  const RunIssue::Map& issues, const UnservableCards& unservableCards);
    // A folded group: none unless a member needs attention; otherwise the first member that needs
    // signing in again (else the first that needs attention) speaks for the group, with a tooltip
    // naming every member that needs attention.
    static std::optional<SegmentHealth> fromMembers(const std::vector<ServiceItem>& members,
                                                    const ProvidersByKey& providersByKey, const RunIssue::Map& issues);

    bool needsAttention() const noexcept { return level.needsAttention(); }

    // The override, else a sentence by level: the failure with its status and remedy, the sign-in
    // sentence, how long ago the card was updated and what is still missing; empty when unknown.
    std::string tooltip(TimePoint now = std::chrono::system_clock::now()) const;

    // The short name (else the display name), and " · " and the instance label when it has one.
    static std::string cardName(const ProviderInfo& provider);

    friend bool operator==(const SegmentHealth&, const SegmentHealth&) = default;
};

}  // namespace outlayer
