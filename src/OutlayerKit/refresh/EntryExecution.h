#pragma once

#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/oauth/OAuthResolver.h"
#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/refresh/PlanExecution.h"
#include "OutlayerKit/wire/EntryOutcome.h"
#include "OutlayerKit/wire/FetchEntry.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace outlayer {

// The work on one entry of a run: resolve its credential, execute its plan, submit the records and
// build its outcome. No failure of an entry ends the run: each becomes a record and the outcome.
class EntryExecution {
public:
    struct Result {
        EntryOutcome outcome;
        // The submission failed on a path that does not count as succeeded: the run records it
        // under the entry's card key.
        std::optional<FailureCause<APIError>> submitFailure;
    };

    // `apiClient` submits the records; `plans` runs them through the run's broker.
    EntryExecution(const APIClient& apiClient, PlanExecution plans);

    // Runs the entry, or passes it through when it has no plan or is not pending; nothing is
    // submitted then. `nowSeconds` is the signers' time. Never throws.
    Result run(const FetchEntry& entry, OAuthResolver& resolver, const std::string& runID, std::int64_t nowSeconds,
               double deadline, std::stop_token stopToken = {}) const;

    // The outcome of an entry that is not run: its own state ("skipped" when it has none), its error
    // message, or its skip reason when the message is missing or empty.
    static EntryOutcome passThroughOutcome(const FetchEntry& entry);

private:
    const APIClient& apiClient_;
    PlanExecution plans_;
};

}  // namespace outlayer
