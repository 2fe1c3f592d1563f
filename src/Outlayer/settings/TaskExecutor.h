#pragma once

#include <functional>

namespace outlayer {

// Where the settings form starts work that must begin later on the main thread, never inside the
// call that asked for it. The application posts to the event loop; tests run the jobs by hand.
class TaskExecutor {
public:
    virtual ~TaskExecutor() = default;
    virtual void post(std::function<void()> job) = 0;
};

// Runs each job from the main thread's event loop, in the order posted.
class EventLoopExecutor final : public TaskExecutor {
public:
    void post(std::function<void()> job) override;
};

}  // namespace outlayer
