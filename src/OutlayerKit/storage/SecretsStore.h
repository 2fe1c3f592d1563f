#pragma once

#include "OutlayerKit/vault/SecretBytes.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// The two secrets the application keeps: the service API key and the vault password.
class SecretItem {
public:
    enum Value : unsigned char { apiKey, vaultPassword };

    constexpr SecretItem(Value value) noexcept : value_(value) {}
    constexpr Value value() const noexcept { return value_; }

    // The item's account name in the keyring: "api-key" or "vault-password".
    constexpr std::string_view accountName() const noexcept {
        return value_ == apiKey ? "api-key" : "vault-password";
    }

    friend constexpr bool operator==(SecretItem a, SecretItem b) noexcept { return a.value_ == b.value_; }

private:
    Value value_;
};

// Reading, writing and deleting one secret. Every operation is synchronous and may throw.
class SecretsStore {
public:
    virtual ~SecretsStore() = default;

    // The item's text, or nothing when it is not stored (an empty text is returned as it is).
    virtual std::optional<std::string> read(SecretItem item) = 0;
    // The same in memory that is wiped when freed.
    virtual std::optional<SecretBytes> readBytes(SecretItem item) {
        std::optional<std::string> text = read(item);
        if (!text) {
            return std::nullopt;
        }
        SecretBytes bytes(text->begin(), text->end());
        wipeBytes(text->data(), text->size());
        return bytes;
    }
    // Whether the item is stored, learnt without fetching its secret. A store that cannot tell an
    // empty secret from another without fetching it counts an empty one as stored.
    virtual bool contains(SecretItem item) = 0;
    // Stores the text, creating the item or replacing its content.
    virtual void write(SecretItem item, std::string_view value) = 0;
    // Removes the item; succeeds also when it is not stored.
    virtual void remove(SecretItem item) = 0;
};

}  // namespace outlayer

template <>
struct std::hash<outlayer::SecretItem> {
    std::size_t operator()(outlayer::SecretItem item) const noexcept { return item.value(); }
};
