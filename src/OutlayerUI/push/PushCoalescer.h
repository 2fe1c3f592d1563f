#pragma once

#include <chrono>
#include <optional>

namespace outlayer {

// Lets at most one push-triggered dashboard read through per two-second window, and turns pushes
// that arrive during a refresh into one read when it ends.
struct PushCoalescer {
    using TimePoint = std::chrono::system_clock::time_point;

    enum class Decision : unsigned char {
        sync,           // read the dashboard now
        ignore,         // drop this push
        deferToRunEnd,  // a refresh is running: read when it ends
    };

    static constexpr std::chrono::seconds window{2};

    // The last dashboard read let through or reported.
    std::optional<TimePoint> lastSyncAt;
    // A push arrived during a refresh: one read is owed when it ends.
    bool syncOwedAfterRun = false;

    // While a refresh runs: owed, deferred. Within the window after the last read: ignored. Otherwise
    // (also when the clock went back before the last read) a read now.
    Decision decide(TimePoint now, bool refreshRunning);
    // Pays an owed read: true once, recording it as the last read.
    bool runEnded(TimePoint now);
    // Every completed dashboard read, so that a push right after it is ignored.
    void noteSync(TimePoint now) { lastSyncAt = now; }

    friend bool operator==(const PushCoalescer&, const PushCoalescer&) = default;
};

}  // namespace outlayer
