#include "OutlayerKit/refresh/QueuedEntries.h"

#include "OutlayerKit/broker/BrokerJSON.h"

#include <algorithm>

namespace outlayer::QueuedEntries {

Split split(const std::vector<FetchEntry>& entries) {
    Split split;
    for (const FetchEntry& entry : entries) {
        const bool pending = entry.state.value_or("pending") == "pending";
        const bool queued =
            pending && entry.credential && BrokerJSON::stringMember(*entry.credential, "kind") == "broker_queued";
        (queued ? split.queued : split.rest).push_back(entry);
    }
    return split;
}

const std::set<std::string, std::less<>>& settledEntryStates() {
    static const std::set<std::string, std::less<>> states = {
        "success", "failed", "rate_limited", "reauth_required", "skipped", "cancelled", "forward_cap_exceeded"};
    return states;
}

std::vector<EntryOutcome> outcomes(const std::vector<FetchEntry>& queued, const FetchRunStatus& status) {
    std::vector<EntryOutcome> list;
    list.reserve(queued.size());
    for (const FetchEntry& entry : queued) {
        EntryOutcome outcome;
        outcome.providerID = entry.providerID;
        outcome.instanceKey = entry.instanceKey;
        outcome.instanceLabel = entry.instanceLabel;
        outcome.state = "refreshing";
        // The first settled report for the card; unsettled ones are passed over.
        const auto settled = std::find_if(status.providers.begin(), status.providers.end(), [&](const auto& summary) {
            return summary.providerID == entry.providerID && summary.instanceKey == entry.instanceKey &&
                   settledEntryStates().contains(summary.state);
        });
        if (settled != status.providers.end()) {
            outcome.state = settled->state;
            outcome.eventsIngested = settled->eventsIngested;
            outcome.errorMessage = settled->errorMessage;
        }
        list.push_back(std::move(outcome));
    }
    return list;
}

}  // namespace outlayer::QueuedEntries
