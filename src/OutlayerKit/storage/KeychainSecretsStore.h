#pragma once

#include "OutlayerKit/storage/SecretsStore.h"

#include <chrono>
#include <string>

namespace outlayer {

// The secrets in the desktop's Secret Service (the keyring): one item per secret in the default
// collection, found by the attributes service (this store's) and account (the item's), holding the
// secret as UTF-8 text. Caches no secret; every store of the process shares one proxy of the service
// with one encrypted session, opened again when it breaks. Safe to use from any thread.
//
// Failures throw KeychainError: -25308 when the item or the collection is locked or the operation
// would need a prompt (none is ever raised), -26275 for stored bytes that are not UTF-8 text, and
// KeychainError::secretServiceFailure when there is no Secret Service or anything else fails. Every
// operation gives up after `timeout`. There is no fallback to a file.
class KeychainSecretsStore final : public SecretsStore {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    explicit KeychainSecretsStore(std::string service, std::chrono::milliseconds timeout = defaultTimeout);

    const std::string& service() const noexcept { return service_; }

    std::optional<std::string> read(SecretItem item) override;
    std::optional<SecretBytes> readBytes(SecretItem item) override;
    // A search by the item's attributes; its secret never leaves the service.
    bool contains(SecretItem item) override;
    void write(SecretItem item, std::string_view value) override;
    void remove(SecretItem item) override;

private:
    const std::string service_;
    const std::chrono::milliseconds timeout_;
};

}  // namespace outlayer
