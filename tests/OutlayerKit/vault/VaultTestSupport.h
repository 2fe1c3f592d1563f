#pragma once

#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/VaultError.h"
#include "support/QuickVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::initializer_list<int> values) {
    Bytes bytes;
    for (const int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes hexBytes(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

inline std::string b64(std::string_view text) { return JWECompact::base64URLEncode(asBytes(text)); }
inline std::string b64(const Bytes& bytes) { return JWECompact::base64URLEncode(bytes); }

inline std::string textOf(const SecretBytes& bytes) { return std::string(asText(bytes)); }

// The kind of VaultError that `action` throws; none when it throws nothing. Any other exception
// fails the test.
inline std::optional<VaultError::Kind> vaultErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const VaultError& error) {
        return error.kind();
    }
    return std::nullopt;
}

inline std::string kindName(std::optional<VaultError::Kind> kind) {
    return kind ? std::string(VaultError::name(*kind)) : std::string("<no error>");
}

inline JWECompact::Params realParams() { return JWECompact::Params{testSalt(), JWECompact::minimumIterations}; }

inline JWECompact::Decrypted openQuickly(std::string_view text, std::string_view password) {
    return JWECompact::detail::decryptWithin(text, password, quickIterations, JWECompact::maximumIterations);
}

}  // namespace outlayer::test
