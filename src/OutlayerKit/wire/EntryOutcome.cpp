#include "OutlayerKit/wire/EntryOutcome.h"

namespace outlayer {

namespace {

constexpr auto outcomeFields = [](auto& coder, auto& outcome) {
    coder.required("provider_id", outcome.providerID);
    coder.required("instance_key", outcome.instanceKey);
    coder.optional("instance_label", outcome.instanceLabel);
    coder.required("state", outcome.state);
    coder.optional("events_ingested", outcome.eventsIngested);
    coder.optional("error_message", outcome.errorMessage);
    coder.optional("skip_reason", outcome.skipReason);
};

}  // namespace

EntryOutcome EntryOutcome::decode(const JSONValue& json) { return decodeFields<EntryOutcome>(json, outcomeFields); }
JSONValue EntryOutcome::encode() const { return encodeFields(*this, outcomeFields); }

}  // namespace outlayer
