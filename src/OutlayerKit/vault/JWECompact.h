#pragma once

#include "OutlayerKit/vault/SecretBytes.h"
#include "OutlayerKit/vault/SymmetricKey.h"
#include "OutlayerKit/vault/VaultError.h"

#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The vault's JSON Web Encryption in compact serialization, with exactly one algorithm pair:
// PBES2-HS256+A128KW key management and A256GCM content encryption. Pure functions, no state.
//
// Opening and sealing each derive the key from the password anew, which takes a noticeable fraction
// of a second; the derivation cannot be interrupted, so a stop request is honoured just before it
// starts and as soon as it ends (CancellationError).
namespace outlayer::JWECompact {

inline constexpr std::string_view keyManagementAlgorithm = "PBES2-HS256+A128KW";
inline constexpr std::string_view contentEncryptionAlgorithm = "A256GCM";
inline constexpr std::int64_t minimumIterations = 600000;
inline constexpr std::int64_t maximumIterations = 2400000;

using KeyEncryptionKey = SymmetricKey<16>;

// The password-derivation parameters of a vault text, kept beside the opened document so that it
// can be sealed again exactly as it was.
struct Params {
    std::vector<std::uint8_t> p2s;  // the salt input: 16 bytes from decrypt
    std::int64_t p2c = 0;           // the iteration count: within the accepted bounds from decrypt

    friend bool operator==(const Params&, const Params&) = default;
};

struct Decrypted {
    SecretBytes plaintext;
    Params params;
};

// Opens a compact text exactly as given (not trimmed). Throws VaultError; the first failed check,
// in a fixed order, decides which. Throws CancellationError when `stop` fires.
Decrypted decrypt(std::string_view compact, std::string_view password, std::stop_token stop = {});

// Seals `plaintext` under the parameters that decrypt returned for the vault, with a fresh content
// key and nonce. Throws VaultError (invalidSegmentLength, wrongPassword),
// VaultCrypto::PrimitiveError when a primitive (the random source among them) fails, and
// CancellationError when `stop` fires.
std::string encrypt(std::span<const std::uint8_t> plaintext, std::string_view password, const Params& params,
                    std::stop_token stop = {});

// PBKDF2-HMAC-SHA256 over the password in Normalization Form C, salted with the algorithm name, a
// zero byte and `p2s`. Throws VaultError wrongPassword when the derivation fails, which includes an
// iteration count outside 1...2^32-1.
KeyEncryptionKey deriveKeyEncryptionKey(std::string_view password, std::span<const std::uint8_t> p2s,
                                        std::int64_t p2c);

// Strict base64url without padding: only A-Z a-z 0-9 - _, and never a length of the form 4n+1.
// Throws VaultError invalidBase64URL.
std::vector<std::uint8_t> base64URLDecode(std::string_view text);
std::string base64URLEncode(std::span<const std::uint8_t> bytes);

namespace detail {

// decrypt with other bounds on the iteration count. Only tests take other bounds: they cannot pay
// the real derivation in every case. Everything else opens vaults through decrypt.
Decrypted decryptWithin(std::string_view compact, std::string_view password, std::int64_t minimumCount,
                        std::int64_t maximumCount, std::stop_token stop = {});

}  // namespace detail

}  // namespace outlayer::JWECompact
