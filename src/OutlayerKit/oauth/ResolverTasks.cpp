#include "OutlayerKit/oauth/ResolverTasks.h"

#include <openssl/crypto.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace outlayer::ResolverTasks {

namespace {

class Registry {
public:
    Registry() {
        // OpenSSL registers its teardown when it first starts. Starting it here, before this object
        // exists, puts that teardown after this object's destructor, which joins every task.
        OPENSSL_init_crypto(0, nullptr);
    }

    ~Registry() {
        stop_.request_stop();
        std::map<std::uint64_t, std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& [id, thread] : threads) {
            // A task that ends the process itself cannot join its own thread.
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();
            } else {
                thread.join();
            }
        }
    }

    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void start(std::function<void(std::stop_token)> task, bool writesBack) {
        std::lock_guard lock(mutex_);
        reapFinished();
        const std::uint64_t id = nextID_++;
        // The new thread cannot count itself out before the lock is released, so the count below is
        // raised before it can be lowered.
        std::thread thread([this, id, writesBack, task = std::move(task)]() mutable {
            {
                // What the task holds (the resolver's state among it) is released before the task
                // counts as ended.
                auto body = std::move(task);
                body(stop_.get_token());
            }
            std::lock_guard endLock(mutex_);
            finished_.push_back(id);
            if (writesBack) {
                --writeBacks_;
            }
            changed_.notify_all();
        });
        threads_.emplace(id, std::move(thread));
        if (writesBack) {
            ++writeBacks_;
        }
    }

    bool waitForWriteBacks(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        const bool none = changed_.wait_for(lock, timeout, [this] { return writeBacks_ == 0; });
        reapFinished();
        return none;
    }

private:
    // Joins the threads whose task has ended; they are only leaving, so this takes no time.
    void reapFinished() {
        for (const std::uint64_t id : finished_) {
            if (const auto found = threads_.find(id); found != threads_.end()) {
                found->second.join();
                threads_.erase(found);
            }
        }
        finished_.clear();
    }

    std::stop_source stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, std::thread> threads_;
    std::vector<std::uint64_t> finished_;
    std::uint64_t nextID_ = 0;
    int writeBacks_ = 0;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void start(std::function<void(std::stop_token)> task, bool writesBack) {
    registry().start(std::move(task), writesBack);
}

bool waitForWriteBacks(std::chrono::milliseconds timeout) { return registry().waitForWriteBacks(timeout); }

}  // namespace outlayer::ResolverTasks
