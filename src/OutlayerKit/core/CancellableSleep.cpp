#include "OutlayerKit/core/CancellableSleep.h"

#include "OutlayerKit/core/CancellationError.h"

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

}  // namespace outlayer
