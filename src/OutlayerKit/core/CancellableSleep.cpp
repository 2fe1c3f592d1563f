#include "OutlayerKit/core/CancellableSleep.h"

#include "OutlayerKit/core/CancellationError.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace outlayer {

bool sleepUnlessStopped(std::chrono::nanoseconds duration, std::stop_token stopToken) {
    if (stopToken.stop_requested()) {
        return false;
    }
    if (duration <= std::chrono::nanoseconds::zero()) {
        return true;
    }
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    // Only the stop token ends the wait early; the predicate absorbs spurious wake-ups.
    wakeUp.wait_for(lock, stopToken, duration, [] { return false; });
    return !stopToken.stop_requested();
}

void sleepOrCancel(std::chrono::nanoseconds duration, std::stop_token stopToken) {
    if (!sleepUnlessStopped(duration, stopToken)) {
        throw CancellationError();
    }
}

void sleepSeconds(double seconds, std::stop_token stopToken) {
    if (!(seconds > 0)) {
        return;
    }
    // Well inside the nanosecond count's range, and safe to add to the clock.
    constexpr double longestSleep = 1e9;
    const auto duration = std::chrono::duration<double>(std::min(seconds, longestSleep));
    sleepUnlessStopped(std::chrono::duration_cast<std::chrono::nanoseconds>(duration), std::move(stopToken));
}

}  // namespace outlayer
