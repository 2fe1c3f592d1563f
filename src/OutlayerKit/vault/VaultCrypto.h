#pragma once

#include "OutlayerKit/vault/SecretBytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

// The cryptographic primitives of the vault format over libcrypto. Internal to the vault: the codec
// (JWECompact) is the way in for everything else; the tests check these against published vectors.
namespace outlayer::VaultCrypto {

// A primitive that should not fail did (the random source, a cipher context). Its text names the
// operation only.
class PrimitiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// PBKDF2 with HMAC-SHA256 (RFC 8018) into `out`. False when the primitive refuses, as it does for
// zero iterations.
bool pbkdf2SHA256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                  std::uint32_t iterations, std::span<std::uint8_t> out) noexcept;

// AES key wrap with a 128-bit key-encryption key (RFC 3394, default initial value). The key data is
// a multiple of 8 bytes, at least 16; the result is 8 bytes longer.
std::vector<std::uint8_t> wrapKey(std::span<const std::uint8_t, 16> keyEncryptionKey,
                                  std::span<const std::uint8_t> keyData);
// The unwrapped key, or none when the integrity check does not hold.
std::optional<SecretBytes> unwrapKey(std::span<const std::uint8_t, 16> keyEncryptionKey,
                                     std::span<const std::uint8_t> wrapped);

struct SealedBox {
    std::vector<std::uint8_t> ciphertext;
    std::array<std::uint8_t, 16> tag{};
};

// AES-256-GCM with a 96-bit nonce and a 128-bit tag.
SealedBox sealAES256GCM(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 12> nonce,
                        std::span<const std::uint8_t> additionalData, std::span<const std::uint8_t> plaintext);
// The plaintext, or none when the box does not authenticate.
std::optional<SecretBytes> openAES256GCM(std::span<const std::uint8_t, 32> key,
                                         std::span<const std::uint8_t, 12> nonce,
                                         std::span<const std::uint8_t> additionalData,
                                         std::span<const std::uint8_t> ciphertext,
                                         std::span<const std::uint8_t, 16> tag);

// Fills `out` from the system's cryptographic random source; throws PrimitiveError when it fails.
void fillRandom(std::span<std::uint8_t> out);

}  // namespace outlayer::VaultCrypto
