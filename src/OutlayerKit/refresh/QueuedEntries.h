#pragma once

#include "OutlayerKit/wire/EntryOutcome.h"
#include "OutlayerKit/wire/FetchEntry.h"
#include "OutlayerKit/wire/FetchRunStatus.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

// The entries of a run that the service fetches itself (pending, routed "broker_queued"): the run
// only reports them, and reads their outcomes from the run's status after finalizing.
namespace outlayer::QueuedEntries {

struct Split {
    std::vector<FetchEntry> queued;
    // Every other entry, whatever its state: the run's workers take these.
    std::vector<FetchEntry> rest;
};

// Both lists keep the entries' order.
Split split(const std::vector<FetchEntry>& entries);

// The provider states that count as final for a queued entry.
const std::set<std::string, std::less<>>& settledEntryStates();

// One outcome per queued entry, in order: the first settled report of its card in the status, or
// "refreshing" when there is none.
std::vector<EntryOutcome> outcomes(const std::vector<FetchEntry>& queued, const FetchRunStatus& status);

}  // namespace outlayer::QueuedEntries
