#pragma once

#include "Outlayer/settings/TaskExecutor.h"

#include <deque>
#include <functional>
#include <utility>

namespace outlayer::testing {

// Keeps posted jobs until the test runs them, so a test decides when a started task begins.
class ManualExecutor final : public TaskExecutor {
public:
    void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }

    std::size_t pending() const { return jobs_.size(); }

    // Runs the jobs posted so far and those they post, in order.
    void runAll() {
        while (!jobs_.empty()) {
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            job();
        }
    }

private:
    std::deque<std::function<void()>> jobs_;
};

}  // namespace outlayer::testing
