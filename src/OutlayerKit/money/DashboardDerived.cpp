/*
 * Derives prepaid balance totals and runway figures from the dashboard's provider rows and
 * month-to-date summary. The matches filter keeps only enabled rows, narrowed by provider id and
 * then by instance key. balanceCurrency normalises balance codes so that they line up with the
 * keys of the burn maps. For one provider, runway divides its balance by the summary's seven-day
 * burn in the same currency. For the whole account it takes the shortest such figure over the
 * per-provider burns.
 */
#include "OutlayerKit/money/DashboardDerived.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace outlayer::DashboardDerived {

std::string balanceCurrency(const ProviderBalance& balance) {
    if (!balance.currency) {
        // A balance without a currency is counted as USD wherever totals or burns are looked up.
        return "USD";
    }
    std::string code = *balance.currency;
    for (char& c : code) {  // ASCII only: codes are ASCII
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return code;
}

namespace {

bool matches(const ProviderInfo& row, const std::optional<std::string>& providerID,
             const std::optional<std::string>& instanceKey) {
    // The instance key is only consulted when a provider id is given; on its own it does not
    // narrow anything.
    return row.enabled && (!providerID || (row.id == *providerID && (!instanceKey || row.instanceKey == *instanceKey)));
}

bool anyAboveZero(const CurrencyMap& totals) {
    return std::any_of(totals.begin(), totals.end(), [](const auto& entry) { return entry.second > 0; });
}

// A positive burn under the code, when the map has one.
std::optional<double> positiveBurn(const CurrencyMap& burn, const std::string& code) {
    // A zero or negative burn counts as none, which keeps the division in runway away from zero.
    const auto found = burn.find(code);
    if (found != burn.end() && found->second > 0) {
        return found->second;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ProviderInfo> enabledProviders(const std::optional<std::vector<ProviderInfo>>& providers,
                                           const std::optional<std::string>& providerID,
                                           const std::optional<std::string>& instanceKey) {
    std::vector<ProviderInfo> rows;
    if (providers) {
        std::copy_if(providers->begin(), providers->end(), std::back_inserter(rows),
                     [&](const ProviderInfo& row) { return matches(row, providerID, instanceKey); });
    }
    return rows;
}

CurrencyMap balanceTotals(const std::optional<std::vector<ProviderInfo>>& providers,
                          const std::optional<std::string>& providerID,
                          const std::optional<std::string>& instanceKey, bool isSubscription) {
    CurrencyMap totals;
    // A subscription account has no prepaid balances, so it yields an empty map rather than
    // summing rows.
    if (isSubscription || !providers) {
        return totals;
    }
    for (const ProviderInfo& row : *providers) {
        if (matches(row, providerID, instanceKey) && row.balance && row.balance->balanceAmount) {
            // Upper-casing merges "usd" and "USD" balances into one total.
            totals[balanceCurrency(*row.balance)] += *row.balance->balanceAmount;
        }
    }
    return totals;
}

RunwayInfo runway(const std::optional<std::vector<ProviderInfo>>& providers, const std::optional<MtdSummary>& summary,
                  const std::optional<std::string>& providerID, const std::optional<std::string>& instanceKey,
                  bool isSubscription) {
    if (isSubscription) {
        return RunwayInfo::noPrepaid();
    }
    // All enabled rows are taken unfiltered; the provider filter is applied below, so that the
    // account-wide path can scan every row.
    const std::vector<ProviderInfo> enabled = enabledProviders(providers, std::nullopt, std::nullopt);
    const bool hasBurn = summary && anyAboveZero(summary->burnRate7Day);

    if (providerID) {
        const auto row = std::find_if(enabled.begin(), enabled.end(),
                                      [&](const ProviderInfo& p) { return matches(p, providerID, instanceKey); });
        if (row == enabled.end()) {
            return RunwayInfo::none();
        }
        if (!row->balance || !row->balance->balanceAmount) {
            // The service has no balance to run down. When the account is spending, the answer is
            // noPrepaid, otherwise none.
            return hasBurn ? RunwayInfo::noPrepaid() : RunwayInfo::none();
        }
        if (summary) {
            if (const auto burn = positiveBurn(summary->burnRate7Day, balanceCurrency(*row->balance))) {
                // A balance of 70 over a burn of 10 gives 7.
                return RunwayInfo::days(*row->balance->balanceAmount / *burn);
            }
        }
        // Reaching here with hasBurn set means spending exists only in currencies other than this
        // balance's, so the answer is currencyMismatch. With no spending at all, or no summary,
        // the answer is idle.
        return hasBurn ? RunwayInfo::currencyMismatch() : RunwayInfo::idle();
    }

    // The static empty map gives the reference a lasting target when the summary or its
    // per-provider burn is absent.
    static const std::map<std::string, CurrencyMap> noBurn;
    const std::map<std::string, CurrencyMap>& perProvider =
        summary && summary->perProviderBurn ? *summary->perProviderBurn : noBurn;
    std::optional<double> shortest;
    bool sawPrepaid = false;
    bool sawBurnElsewhere = false;
    for (const ProviderInfo& row : enabled) {
        if (!row.balance || !row.balance->balanceAmount) {
            continue;
        }
        sawPrepaid = true;
        const auto burns = perProvider.find(row.id);  // keyed by provider id, not card key
        if (burns == perProvider.end()) {
            continue;
        }
        if (const auto burn = positiveBurn(burns->second, balanceCurrency(*row.balance))) {
            // Amounts decoded from JSON are finite and the burn is above 0: never NaN here.
            const double days = *row.balance->balanceAmount / *burn;
            // The account's runway is that of the provider that runs out first.
            if (!shortest || days < *shortest) {
                shortest = days;
            }
        } else if (anyAboveZero(burns->second)) {
            // This provider spends, but not in its balance's currency.
            sawBurnElsewhere = true;
        }
    }
    // Precedence: a day count wins over a mismatch, a mismatch over idle, and idle over the
    // no-balance outcomes.
    if (shortest) {
        return RunwayInfo::days(*shortest);
    }
    if (sawBurnElsewhere) {
        return RunwayInfo::currencyMismatch();
    }
    if (sawPrepaid) {
        return RunwayInfo::idle();
    }
    return hasBurn ? RunwayInfo::noPrepaid() : RunwayInfo::none();
}

}  // namespace outlayer::DashboardDerived
