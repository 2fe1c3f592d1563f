#pragma once

#include "OutlayerKit/money/RunwayInfo.h"
#include "OutlayerKit/wire/CurrencyMap.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerKit/wire/ProviderInfo.h"

#include <optional>
#include <string>
#include <vector>

// Figures derived from the dashboard's providers and summary: prepaid balances and runway.
namespace outlayer::DashboardDerived {

// The currency code of a balance: its currency upper-cased, "USD" when it names none.
std::string balanceCurrency(const ProviderBalance& balance);

// The enabled rows in their order; with a provider id only its rows, with an instance key as well
// only the row of that instance.
std::vector<ProviderInfo> enabledProviders(const std::optional<std::vector<ProviderInfo>>& providers,
                                           const std::optional<std::string>& providerID,
                                           const std::optional<std::string>& instanceKey);

// The prepaid balance per currency (upper-cased, "USD" when a balance names none) over the enabled
// rows that match the filter and have an amount; empty for a subscription.
CurrencyMap balanceTotals(const std::optional<std::vector<ProviderInfo>>& providers,
                          const std::optional<std::string>& providerID,
                          const std::optional<std::string>& instanceKey, bool isSubscription);

// The runway of one service (with a provider id) or of the whole account (without).
RunwayInfo runway(const std::optional<std::vector<ProviderInfo>>& providers, const std::optional<MtdSummary>& summary,
                  const std::optional<std::string>& providerID, const std::optional<std::string>& instanceKey,
                  bool isSubscription);

}  // namespace outlayer::DashboardDerived
