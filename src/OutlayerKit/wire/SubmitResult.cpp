#include "OutlayerKit/wire/SubmitResult.h"

namespace outlayer {

namespace {

constexpr auto submitResultFields = [](auto& coder, auto& result) {
    coder.optional("state", result.state);
    coder.optional("events_ingested", result.eventsIngested);
    coder.optional("error_message", result.errorMessage);
};

}  // namespace

SubmitResult SubmitResult::decode(const JSONValue& json) { return decodeFields<SubmitResult>(json, submitResultFields); }
JSONValue SubmitResult::encode() const { return encodeFields(*this, submitResultFields); }

}  // namespace outlayer
