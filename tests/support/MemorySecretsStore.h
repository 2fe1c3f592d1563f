#pragma once

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/storage/SecretsStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace outlayer::test {

// The two secrets in memory, for tests and benchmarks that need a keyring but do not test it. Reads
// and presence checks of an item can be made to fail with a keyring status; every fetch of a secret
// and every presence check is counted. Held, every call waits until released, the way a keyring
// daemon that stopped answering would keep its caller waiting; a hold may also take only some kinds
// of call (the writes and deletes, say, while reads still answer).
class MemorySecretsStore final : public SecretsStore {
public:
    // The kinds of call a hold takes.
    enum Calls : unsigned {
        heldFetches = 1u << 0,  // reads of a secret
        heldChecks = 1u << 1,   // presence checks
        heldChanges = 1u << 2,  // writes and deletes
        heldCalls = heldFetches | heldChecks | heldChanges,
    };

    std::optional<std::string> read(SecretItem item) override {
        std::unique_lock guard(mutex_);
        waitWhileHeld(guard, heldFetches);
        ++reads_[item.value()];
        if (const auto failure = failures_.find(item.value()); failure != failures_.end()) {
            throw KeychainError(failure->second);
        }
        const auto found = items_.find(item.value());
        return found == items_.end() ? std::nullopt : std::optional(found->second);
    }
    // Like the keyring's, the check knows nothing of the secret but that it is there; an empty
    // one counts as absent here so that the double keeps the state's rule on empty secrets visible.
    bool contains(SecretItem item) override {
        std::unique_lock guard(mutex_);
        waitWhileHeld(guard, heldChecks);
        ++checks_[item.value()];
        if (const auto failure = failures_.find(item.value()); failure != failures_.end()) {
            throw KeychainError(failure->second);
        }
        const auto found = items_.find(item.value());
        return found != items_.end() && !found->second.empty();
    }
    void write(SecretItem item, std::string_view value) override {
        std::unique_lock guard(mutex_);
        waitWhileHeld(guard, heldChanges);
        items_[item.value()] = std::string(value);
    }
    void remove(SecretItem item) override {
        std::unique_lock guard(mutex_);
        waitWhileHeld(guard, heldChanges);
        items_.erase(item.value());
    }

    // Every read of the item throws KeychainError(status) until healed.
    void fail(SecretItem item, std::int32_t status) {
        std::lock_guard guard(mutex_);
        failures_[item.value()] = status;
    }
    void heal(SecretItem item) {
        std::lock_guard guard(mutex_);
        failures_.erase(item.value());
    }
    // Fetches of the secret.
    int reads(SecretItem item) const {
        std::lock_guard guard(mutex_);
        const auto found = reads_.find(item.value());
        return found == reads_.end() ? 0 : found->second;
    }
    // Presence checks.
    int checks(SecretItem item) const {
        std::lock_guard guard(mutex_);
        const auto found = checks_.find(item.value());
        return found == checks_.end() ? 0 : found->second;
    }

    // From now on every call of the given kinds waits until release(); the calls that came
    // meanwhile are counted.
    void hold(unsigned calls = heldCalls) {
        std::lock_guard guard(mutex_);
        held_ = calls;
    }
    void release() {
        {
            std::lock_guard guard(mutex_);
            held_ = 0;
        }
        released_.notify_all();
    }
    // Calls that are waiting now.
    int waiting() const {
        std::lock_guard guard(mutex_);
        return waiting_;
    }
    // Whether any call ever waited on the given thread.
    bool waitedOn(std::thread::id thread) const {
        std::lock_guard guard(mutex_);
        return waitedThreads_.count(thread) != 0;
    }

private:
    void waitWhileHeld(std::unique_lock<std::mutex>& guard, Calls kind) {
        if ((held_ & kind) == 0) {
            return;
        }
        waitedThreads_[std::this_thread::get_id()] = true;
        ++waiting_;
        // The bound only keeps a test that regressed from hanging.
        released_.wait_for(guard, std::chrono::seconds(5), [this, kind] { return (held_ & kind) == 0; });
        --waiting_;
    }

    mutable std::mutex mutex_;
    std::condition_variable released_;
    unsigned held_ = 0;
    int waiting_ = 0;
    std::map<std::thread::id, bool> waitedThreads_;
    std::map<SecretItem::Value, std::string> items_;
    std::map<SecretItem::Value, std::int32_t> failures_;
    std::map<SecretItem::Value, int> reads_;
    std::map<SecretItem::Value, int> checks_;
};

}  // namespace outlayer::test
