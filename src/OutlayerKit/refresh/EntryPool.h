#pragma once

#include "OutlayerKit/wire/EntryOutcome.h"
#include "OutlayerKit/wire/FetchEntry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace outlayer {

// The entries of one run shared by its workers: each entry is taken up once, strictly in list order,
// and no worker takes one up once the deadline has passed, or once the work on an entry has thrown.
// The lock guards the claims and the results only; the work on an entry runs outside it.
class EntryPool {
public:
    using Work = std::function<EntryOutcome(const FetchEntry&)>;
    // Seconds on the clock the deadline is measured with.
    using Clock = std::function<double()>;

    struct Result {
        std::vector<EntryOutcome> outcomes;
        // Entries were still waiting when the deadline passed.
        bool stopped = false;
    };

    // Runs the entries on min(entries, concurrency) worker threads (one when concurrency is not
    // positive), each taking the next entry until none is left, the deadline has passed on `clock`,
    // or the work on an entry has thrown; such an error is thrown on once every worker has ended.
    static Result runPool(const std::vector<FetchEntry>& entries, std::int64_t concurrency, const Work& work,
                          double deadline, const Clock& clock);

    explicit EntryPool(std::size_t entryCount);

    // Index of the next entry to take up.
    std::int64_t nextIndex() const;
    // One slot per entry: the outcome of each entry taken up and done.
    std::vector<std::optional<EntryOutcome>> results() const;
    // Whether a worker found the deadline passed while entries were still waiting.
    bool stopped() const;

    // Takes up entries one after another until none is left, the deadline has passed, or a work has
    // thrown (this one's error is thrown on); `entries` are the pool's entries, one per slot.
    void runWorker(const std::vector<FetchEntry>& entries, const Work& work, double deadline, const Clock& clock);

    // The outcomes of the entries taken up, in list order.
    std::vector<EntryOutcome> collectedOutcomes() const;

private:
    mutable std::mutex mutex_;
    std::size_t nextIndex_ = 0;
    std::vector<std::optional<EntryOutcome>> results_;
    bool stopped_ = false;
    // A work has thrown: no entry is taken up any more.
    bool halted_ = false;
};

}  // namespace outlayer
