#include "OutlayerKit/wire/FetchRunStatus.h"

namespace outlayer {

namespace {

constexpr auto summaryFields = [](auto& coder, auto& summary) {
    coder.required("provider_id", summary.providerID);
    coder.defaulted("instance_key", summary.instanceKey, "");
    coder.required("state", summary.state);
    coder.optional("events_ingested", summary.eventsIngested);
    coder.optional("error_message", summary.errorMessage);
};

constexpr auto statusFields = [](auto& coder, auto& status) {
    coder.required("run_id", status.runID);
    coder.required("status", status.status);
    coder.required("providers", status.providers);
};

}  // namespace

ProviderRunSummary ProviderRunSummary::decode(const JSONValue& json) {
    return decodeFields<ProviderRunSummary>(json, summaryFields);
}
JSONValue ProviderRunSummary::encode() const { return encodeFields(*this, summaryFields); }

FetchRunStatus FetchRunStatus::decode(const JSONValue& json) { return decodeFields<FetchRunStatus>(json, statusFields); }
JSONValue FetchRunStatus::encode() const { return encodeFields(*this, statusFields); }

}  // namespace outlayer
