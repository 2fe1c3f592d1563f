#pragma once

#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/wire/EntryOutcome.h"

#include <optional>
#include <string>
#include <variant>

namespace outlayer {

// A progress report of a refresh run.
struct RefreshEvent {
    // A worker took the entry up, or, for an entry the service fetches itself, the run was opened.
    struct EntryStarted {
        std::string providerID;
        std::string instanceKey;
        std::optional<std::string> instanceLabel;
        friend bool operator==(const EntryStarted&, const EntryStarted&) = default;
    };
    // The entry's outcome is known.
    struct EntryFinished {
        EntryOutcome outcome;
        friend bool operator==(const EntryFinished&, const EntryFinished&) = default;
    };
    // The run ran out of budget and could not be finalized as cancelled.
    struct CancelFinalizeFailed {
        FailureCause<APIError> cause;
        friend bool operator==(const CancelFinalizeFailed&, const CancelFinalizeFailed&) = default;
    };

    std::variant<EntryStarted, EntryFinished, CancelFinalizeFailed> value;

    friend bool operator==(const RefreshEvent&, const RefreshEvent&) = default;
};

}  // namespace outlayer
