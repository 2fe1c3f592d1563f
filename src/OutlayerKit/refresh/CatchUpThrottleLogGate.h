#pragma once

#include <chrono>
#include <optional>

namespace outlayer {

// Keeps the log line about a throttled catch-up to one per catch-up attempt.
struct CatchUpThrottleLogGate {
    // The catch-up attempt time last logged for.
    std::optional<std::chrono::system_clock::time_point> reportedAnchor;

    // True when `anchor` (the last catch-up attempt time) is present and not yet logged; records it.
    bool shouldLog(std::optional<std::chrono::system_clock::time_point> anchor);

    friend bool operator==(const CatchUpThrottleLogGate&, const CatchUpThrottleLogGate&) = default;
};

}  // namespace outlayer
