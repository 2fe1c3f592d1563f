#pragma once

#include "OutlayerKit/broker/BrokerTarget.h"

#include <optional>
#include <string>

namespace outlayer {

// The provider's answer as the broker relays it.
struct BrokerResponse {
    int status = 0;
    // Provider header names keep the provider's spelling; look them up with BrokerClient::headerValue.
    BrokerHeaders headers;
    // The provider's body as base64 text, exactly as the broker sent it.
    std::string body;
    // The broker's signature over the response, passed through to the record.
    std::optional<std::string> signature;

    friend bool operator==(const BrokerResponse&, const BrokerResponse&) = default;
};

}  // namespace outlayer
