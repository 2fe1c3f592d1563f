// The vault's compact text comes from the service and its plaintext is read as a document: the text
// either opens or fails with VaultError, and a document's lookups and its one change keep their rules
// whatever its shape. Input: the vault text, a NUL, and a plaintext (the text itself without a NUL).
#include "FuzzCheck.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/VaultDocument.h"
#include "OutlayerKit/vault/VaultError.h"

#include <set>
#include <utility>

namespace {

using outlayer::JSONValue;
using outlayer::VaultDocument;

// The provider and instance keys the document names, and one it does not.
std::set<std::pair<std::string, std::string>> accountsNamedIn(const JSONValue& json) {
    std::set<std::pair<std::string, std::string>> accounts = {{"absent", ""}};
    const JSONValue* entries = json.member("entries");
    if (entries == nullptr || entries->arrayValue() == nullptr) {
        return accounts;
    }
    for (const JSONValue& entry : *entries->arrayValue()) {
        const JSONValue* provider = entry.member("provider");
        if (provider == nullptr || provider->stringValue() == nullptr) {
            continue;
        }
        const JSONValue* instance = entry.valueAtDottedPath("metadata.instance_key");
        const std::string key = instance != nullptr && instance->stringValue() != nullptr ? *instance->stringValue() : "";
        accounts.emplace(*provider->stringValue(), key);
        accounts.emplace(*provider->stringValue(), key + "-other");
    }
    return accounts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [vaultText, rest] = outlayer::fuzz::split(data, size);
    try {
        // Few iterations, so that a text that gets as far as key derivation stays quick.
        outlayer::JWECompact::detail::decryptWithin(vaultText, "fuzz password", 1, 64);
    } catch (const outlayer::VaultError&) {
    }

    VaultDocument document;
    try {
        document.json = outlayer::parseJSON(rest.empty() ? vaultText : rest);
    } catch (const outlayer::JSONParseError&) {
        return 0;
    }
    for (const auto& [provider, instanceKey] : accountsNamedIn(document.json)) {
        const VaultDocument before = document;
        const bool found = document.entryFor(provider, instanceKey).has_value();
        document.setAPIKey("rotated", provider, instanceKey);
        if (found) {
            FUZZ_CHECK(document.entryFor(provider, instanceKey)->apiKey == "rotated");
        } else {
            FUZZ_CHECK(document == before);
        }
    }
    FUZZ_CHECK(outlayer::parseJSON(document.json.serialized()) == document.json);
    return 0;
}
