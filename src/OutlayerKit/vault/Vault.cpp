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
    // A vault's text is a few kilobytes: with room reserved up front the writer leaves no copies
    // behind in blocks it outgrows, and the one buffer is wiped on every path.
    std::string text;
    text.reserve(64 * 1024);
    struct WipeOnExit {
        std::string& text;
        ~WipeOnExit() { wipeBytes(text.data(), text.size()); }
    } wipe{text};
    serializeJSON(document.json, text);
    return JWECompact::encrypt(asBytes(text), password, params, std::move(stop));
}

}  // namespace outlayer::Vault
