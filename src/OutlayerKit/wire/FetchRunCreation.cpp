#include "OutlayerKit/wire/FetchRunCreation.h"

namespace outlayer {

namespace {

constexpr auto creationFields = [](auto& coder, auto& creation) {
    coder.required("run_id", creation.runID);
    coder.required("fetches", creation.fetches);
};

}  // namespace

FetchRunCreation FetchRunCreation::fromJSON(const JSONValue& json) {
    FetchRunCreation creation;
    if (json.objectValue() == nullptr) {
        return creation;
    }
    if (const JSONValue* runID = json.member("run_id"); runID != nullptr && runID->stringValue() != nullptr) {
        creation.runID = *runID->stringValue();
    }
    if (const JSONValue* fetches = json.member("fetches"); fetches != nullptr && fetches->arrayValue() != nullptr) {
        creation.fetches.reserve(fetches->arrayValue()->size());
        for (const JSONValue& element : *fetches->arrayValue()) {
            creation.fetches.push_back(FetchEntry::fromJSON(element));
        }
    }
    return creation;
}

FetchRunCreation FetchRunCreation::decode(const JSONValue& json) {
    return decodeFields<FetchRunCreation>(json, creationFields);
}
JSONValue FetchRunCreation::encode() const { return encodeFields(*this, creationFields); }

}  // namespace outlayer
