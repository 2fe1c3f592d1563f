#pragma once

#include "OutlayerKit/broker/BrokerTarget.h"
#include "OutlayerKit/json/JSONValue.h"

#include <optional>
#include <string>

namespace outlayer {

// One provider request of a plan, before signing.
struct BrokerConcreteRequest {
    std::string url;
    std::string method = "GET";
    BrokerHeaders headers;
    // The body as base64 text, passed on unchanged.
    std::optional<std::string> body;
    // A label copied into the record's "request_purpose".
    std::string purpose;
    // An opaque request signature of the plan, sent to the broker as "req_sig".
    std::optional<std::string> reqSig;

    BrokerConcreteRequest() = default;
    BrokerConcreteRequest(std::string url, std::string method, BrokerHeaders headers, std::optional<std::string> body,
                          std::string purpose, std::optional<std::string> reqSig);
    // A "requests" plan item; never fails. Members of the wrong kind fall back to their defaults
    // ("GET", empty url and purpose); a header whose value is not a string gets the empty value.
    explicit BrokerConcreteRequest(const JSONValue& json);

    friend bool operator==(const BrokerConcreteRequest&, const BrokerConcreteRequest&) = default;
};

}  // namespace outlayer
