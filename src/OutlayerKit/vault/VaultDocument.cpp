#include "OutlayerKit/vault/VaultDocument.h"

#include "OutlayerKit/text/UnicodeText.h"

namespace outlayer {

namespace {

bool isText(const JSONValue* value, std::string_view expected) {
    const std::string* text = value != nullptr ? value->stringValue() : nullptr;
    return text != nullptr && UnicodeText::canonicallyEqual(*text, expected);
}

// An element's instance key is that of its metadata; no metadata, no "instance_key" or a null one
// all stand for the empty key, and a key of any other kind matches nothing.
bool matches(const JSONValue& element, std::string_view provider, std::string_view instanceKey) {
    const JSONObject* entry = element.objectValue();
    if (entry == nullptr || !isText(entry->get("provider"), provider)) {
        return false;
    }
    const JSONValue* metadataValue = entry->get("metadata");
    const JSONObject* metadata = metadataValue != nullptr ? metadataValue->objectValue() : nullptr;
    if (metadata == nullptr) {
        return instanceKey.empty();
    }
    const JSONValue* key = metadata->get("instance_key");
    if (key == nullptr || key->isNull()) {
        return instanceKey.empty();
    }
    return isText(key, instanceKey);
}

}  // namespace

std::optional<VaultEntry> VaultDocument::entryFor(std::string_view provider, std::string_view instanceKey) const {
    const JSONValue* entries = json.member("entries");
    const JSONValue::Array* elements = entries != nullptr ? entries->arrayValue() : nullptr;
    if (elements == nullptr) {
        return std::nullopt;
    }
    for (const JSONValue& element : *elements) {
        if (!matches(element, provider, instanceKey)) {
            continue;
        }
        const JSONObject& entry = *element.objectValue();
        const JSONValue* apiKey = entry.get("api_key");
        const JSONValue* metadata = entry.get("metadata");
        return VaultEntry{
            std::string(provider),
            apiKey != nullptr && apiKey->stringValue() != nullptr ? *apiKey->stringValue() : std::string(),
            metadata != nullptr ? *metadata : JSONValue(),
        };
    }
    return std::nullopt;
}

void VaultDocument::setAPIKey(std::string_view apiKey, std::string_view provider, std::string_view instanceKey) {
    JSONObject* document = json.objectValue();
    JSONValue* entries = document != nullptr ? document->get("entries") : nullptr;
    JSONValue::Array* elements = entries != nullptr ? entries->arrayValue() : nullptr;
    if (elements == nullptr) {
        return;
    }
    for (JSONValue& element : *elements) {
        if (matches(element, provider, instanceKey)) {
            element.objectValue()->set("api_key", JSONValue(apiKey));
            return;
        }
    }
}

}  // namespace outlayer
