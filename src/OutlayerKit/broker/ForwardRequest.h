#pragma once

#include "OutlayerKit/broker/BrokerTarget.h"

#include <functional>
#include <optional>
#include <string>

namespace outlayer {

// Turns a request's target and body (base64 text, or none) into the headers that authenticate it at
// the provider. Made once per fetch entry (Signers::buildPlanSigner); called once per forward
// attempt, from any thread; may throw.
using SignFunction = std::function<BrokerHeaders(const BrokerTarget& target, const std::optional<std::string>& body)>;

// What is posted to the forwarding broker.
struct ForwardRequest {
    BrokerTarget target;
    // The concrete request's headers with the signer's laid over them.
    BrokerHeaders headers;
    std::optional<std::string> body;
    // The fetch entry's signing token: sent as "signing_token" and the key of the forward cap.
    std::optional<std::string> signingToken;
    std::optional<std::string> reqSig;
    // Never sent: set for every attempt after the first by BrokerClient::forwardWithRetry, and
    // exempt from the forward cap.
    bool isRetry = false;

    friend bool operator==(const ForwardRequest&, const ForwardRequest&) = default;
};

}  // namespace outlayer
