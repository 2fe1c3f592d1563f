#include "OutlayerKit/vault/Vault.h"

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"

namespace outlayer::Vault {

Decrypted decrypt(std::string_view jwe, std::string_view password, std::stop_token stop) {
    return detail::decryptWithin(jwe, password, JWECompact::minimumIterations, JWECompact::maximumIterations,
                                 std::move(stop));
}

Decrypted detail::decryptWithin(std::string_view jwe, std::string_view password, std::int64_t minimumCount,
                                std::int64_t maximumCount, std::stop_token stop) {
    JWECompact::Decrypted opened =
        JWECompact::detail::decryptWithin(jwe, password, minimumCount, maximumCount, std::move(stop));
    try {
        return Decrypted{VaultDocument{parseJSON(asText(opened.plaintext))}, std::move(opened.params)};
    } catch (const JSONParseError&) {
        throw VaultError(VaultError::Kind::invalidPlaintextJSON);
    }
}

std::string encrypt(const VaultDocument& document, std::string_view password, const JWECompact::Params& params,
                    std::stop_token stop) {
    // The text holds every secret of the vault: each block it grows out of, and the last one, is
    // wiped before it goes back, whatever the vault's size.
    SecretBytes text;
    serializeJSON(document.json, text);
    return JWECompact::encrypt(text, password, params, std::move(stop));
}

}  // namespace outlayer::Vault
