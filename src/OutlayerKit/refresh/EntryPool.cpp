#include "OutlayerKit/refresh/EntryPool.h"

#include <algorithm>

namespace outlayer {

EntryPool::EntryPool(std::size_t entryCount) : results_(entryCount) {}

std::int64_t EntryPool::nextIndex() const {
    std::lock_guard guard(mutex_);
    return static_cast<std::int64_t>(nextIndex_);
}

std::vector<std::optional<EntryOutcome>> EntryPool::results() const {
    std::lock_guard guard(mutex_);
    return results_;
}

bool EntryPool::stopped() const {
    std::lock_guard guard(mutex_);
    return stopped_;
}

void EntryPool::runWorker(const std::vector<FetchEntry>& entries, const Work& work, double deadline,
                          const Clock& clock) {
    const std::size_t count = std::min(entries.size(), results_.size());
    for (;;) {
        {
            std::lock_guard guard(mutex_);
            if (nextIndex_ >= count) {
                return;
            }
        }
        // The clock is the caller's: it is read outside the lock.
        const double now = clock();
        std::size_t index = 0;
        {
            std::lock_guard guard(mutex_);
            if (nextIndex_ >= count) {
                return;
            }
            if (now >= deadline) {
                stopped_ = true;
                return;
            }
            index = nextIndex_++;
        }
        EntryOutcome outcome = work(entries[index]);
        std::lock_guard guard(mutex_);
        results_[index] = std::move(outcome);
    }
}

std::vector<EntryOutcome> EntryPool::collectedOutcomes() const {
    std::lock_guard guard(mutex_);
    std::vector<EntryOutcome> outcomes;
    for (const auto& slot : results_) {
        if (slot) {
            outcomes.push_back(*slot);
        }
    }
    return outcomes;
}

}  // namespace outlayer
