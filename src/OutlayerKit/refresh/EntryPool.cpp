#include "OutlayerKit/refresh/EntryPool.h"

#include <algorithm>
#include <exception>
#include <thread>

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
            if (nextIndex_ >= count || halted_) {
                return;
            }
        }
        // The clock is the caller's: it is read outside the lock.
        const double now = clock();
        std::size_t index = 0;
        {
            std::lock_guard guard(mutex_);
            if (nextIndex_ >= count || halted_) {
                return;
            }
            if (now >= deadline) {
                stopped_ = true;
                return;
            }
            index = nextIndex_++;
        }
        std::optional<EntryOutcome> outcome;
        try {
            outcome = work(entries[index]);
        } catch (...) {
            std::lock_guard guard(mutex_);
            halted_ = true;
            throw;
        }
        std::lock_guard guard(mutex_);
        results_[index] = std::move(outcome);
    }
}

EntryPool::Result EntryPool::runPool(const std::vector<FetchEntry>& entries, std::int64_t concurrency, const Work& work,
                                     double deadline, const Clock& clock) {
    if (entries.empty()) {
        return {};
    }
    const std::size_t workerCount =
        concurrency > 0 ? std::min(entries.size(), static_cast<std::size_t>(concurrency)) : std::size_t{1};
    EntryPool pool(entries.size());
    std::vector<std::exception_ptr> failures(workerCount);
    {
        std::vector<std::jthread> workers;
        workers.reserve(workerCount);
        for (std::size_t i = 0; i < workerCount; ++i) {
            workers.emplace_back([&, i] {
                try {
                    pool.runWorker(entries, work, deadline, clock);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            });
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return {pool.collectedOutcomes(), pool.stopped()};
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
