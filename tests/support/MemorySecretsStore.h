#pragma once

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/storage/SecretsStore.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace outlayer::test {

// The two secrets in memory, for tests and benchmarks that need a keyring but do not test it. Reads
// of an item can be made to fail with a keyring status; every read is counted.
class MemorySecretsStore final : public SecretsStore {
public:
    std::optional<std::string> read(SecretItem item) override {
        std::lock_guard guard(mutex_);
        ++reads_[item.value()];
        if (const auto failure = failures_.find(item.value()); failure != failures_.end()) {
            throw KeychainError(failure->second);
        }
        const auto found = items_.find(item.value());
        return found == items_.end() ? std::nullopt : std::optional(found->second);
    }
    void write(SecretItem item, const std::string& value) override {
        std::lock_guard guard(mutex_);
        items_[item.value()] = value;
    }
    void remove(SecretItem item) override {
        std::lock_guard guard(mutex_);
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
    int reads(SecretItem item) const {
        std::lock_guard guard(mutex_);
        const auto found = reads_.find(item.value());
        return found == reads_.end() ? 0 : found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<SecretItem::Value, std::string> items_;
    std::map<SecretItem::Value, std::int32_t> failures_;
    std::map<SecretItem::Value, int> reads_;
};

}  // namespace outlayer::test
