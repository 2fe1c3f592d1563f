#include "OutlayerKit/wire/FetchEntry.h"

namespace outlayer {

namespace {

constexpr auto fetchEntryFields = [](auto& coder, auto& entry) {
    coder.required("provider_id", entry.providerID);
    coder.defaulted("instance_key", entry.instanceKey, "");
    coder.optional("instance_label", entry.instanceLabel);
    coder.optional("state", entry.state);
    coder.optional("skip_reason", entry.skipReason);
    coder.optional("error_message", entry.errorMessage);
    coder.optional("signing_token", entry.signingToken);
    coder.optional("public_config", entry.publicConfig);
    coder.optional("credential", entry.credential);
    coder.optional("plan", entry.plan);
};

std::optional<std::string> textMember(const JSONObject& object, std::string_view key) {
    if (const JSONValue* member = object.get(key)) {
        if (const std::string* text = member->stringValue()) {
            return *text;
        }
    }
    return std::nullopt;
}

std::optional<JSONValue> freeFormMember(const JSONObject& object, std::string_view key) {
    if (const JSONValue* member = object.get(key); member != nullptr && !member->isNull()) {
        return *member;
    }
    return std::nullopt;
}

}  // namespace

FetchEntry FetchEntry::fromJSON(const JSONValue& json) {
    const JSONObject* object = json.objectValue();
    if (object == nullptr) {
        return {};
    }
    return FetchEntry{
        .providerID = textMember(*object, "provider_id").value_or(""),
        .instanceKey = textMember(*object, "instance_key").value_or(""),
        .instanceLabel = textMember(*object, "instance_label"),
        .state = textMember(*object, "state"),
        .skipReason = textMember(*object, "skip_reason"),
        .errorMessage = textMember(*object, "error_message"),
        .signingToken = textMember(*object, "signing_token"),
        .publicConfig = freeFormMember(*object, "public_config"),
        .credential = freeFormMember(*object, "credential"),
        .plan = freeFormMember(*object, "plan"),
    };
}

FetchEntry FetchEntry::decode(const JSONValue& json) { return decodeFields<FetchEntry>(json, fetchEntryFields); }
JSONValue FetchEntry::encode() const { return encodeFields(*this, fetchEntryFields); }

}  // namespace outlayer
