#pragma once

#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/wire/CurrencyMap.h"
#include "OutlayerKit/wire/EntryOutcome.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// What a finished refresh run returns.
struct RefreshResult {
    // One per entry a worker took up, in the run's order, then one per entry the service fetched
    // itself, in the same order.
    std::vector<EntryOutcome> outcomes;
    // The month-to-date spend read at the end of the run; none when that read failed.
    std::optional<CurrencyMap> mtd;
    // By card key: the entries whose results could not be sent to the service.
    std::map<std::string, FailureCause<APIError>> submitFailures;

    friend bool operator==(const RefreshResult&, const RefreshResult&) = default;
};

}  // namespace outlayer
