/*
 * Inline builders for the popover tests' dashboard data. provider() fills an enabled ProviderInfo
 * with a success status and a fixed fetch time. breakdownOf() copies a provider's id, name and
 * instance key into a row of kind "provider", subscriptionOf() makes a "subscription" row with no
 * instance key, and summaryOf() wraps month-to-date totals in a summary.
 */
#pragma once

// Dashboards for the popover's tests: service items, providers and snapshots built in code, and a
// state object fed from them.

#include "Outlayer/app/AppStateTestSupport.h"

#include "OutlayerKit/storage/DashboardSnapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace outlayer::test {

inline ProviderInfo provider(std::string id, std::string name, std::string instanceKey = {}) {
    ProviderInfo info;
    info.id = std::move(id);
    info.displayName = std::move(name);
    info.instanceKey = std::move(instanceKey);
    info.enabled = true;
    info.lastStatus = "success";
    info.lastFetchedAt = "2024-05-01T10:00:00Z";
    return info;
}

// Copying the identity from the ProviderInfo keeps the row matched to a provider made by
// provider() with the same arguments.
inline ProviderBreakdown breakdownOf(const ProviderInfo& info, CurrencyMap totals) {
    ProviderBreakdown row;
    row.providerID = info.id;
    row.displayName = info.displayName;
    row.instanceKey = info.instanceKey;
    row.totals = std::move(totals);
    row.kind = "provider";
    return row;
}

inline ProviderBreakdown subscriptionOf(std::string id, std::string name, CurrencyMap totals) {
    ProviderBreakdown row;
    row.providerID = std::move(id);
    row.displayName = std::move(name);
    row.totals = std::move(totals);
    row.kind = "subscription";
    return row;
}

// Only mtd is set; every other summary field keeps its default.
inline MtdSummary summaryOf(CurrencyMap mtd) {
    MtdSummary summary;
    summary.mtd = std::move(mtd);
    return summary;
}

}  // namespace outlayer::test
