#pragma once

#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/VaultDocument.h"

#include <stop_token>
#include <string>
#include <string_view>

// Opens the credential vault into its document and seals a document back into a vault text.
namespace outlayer::Vault {

struct Decrypted {
    VaultDocument document;
    JWECompact::Params params;
};

// Throws VaultError: the codec's, or invalidPlaintextJSON when the plaintext is not JSON text.
// A plaintext of any JSON shape opens. Throws CancellationError when `stop` fires.
Decrypted decrypt(std::string_view jwe, std::string_view password, std::stop_token stop = {});

// Seals the document's compact JSON text under the parameters decrypt returned for this vault.
// Throws what JWECompact::encrypt throws.
std::string encrypt(const VaultDocument& document, std::string_view password, const JWECompact::Params& params,
                    std::stop_token stop = {});

namespace detail {

// decrypt with other bounds on the iteration count, for tests only (see JWECompact::detail).
Decrypted decryptWithin(std::string_view jwe, std::string_view password, std::int64_t minimumCount,
                        std::int64_t maximumCount, std::stop_token stop = {});

}  // namespace detail

}  // namespace outlayer::Vault
