#pragma once

#include <map>
#include <optional>
#include <string>

namespace outlayer {

// Header fields of a provider request or of the provider's relayed answer. Names are kept exactly as
// written (case included); the broker's own header lookup ignores case (BrokerClient::headerValue).
using BrokerHeaders = std::map<std::string, std::string>;

// Where the broker sends a provider request.
struct BrokerTarget {
    // Lower-case host; ":" and the decimal port when the URL names one. IPv6 literals keep their brackets.
    std::string host;
    // Percent-encoded path as written; "/" when the URL has none.
    std::string path = "/";
    // The HTTP method exactly as given.
    std::string method;
    // Percent-encoded query without "?"; absent when the URL has none or an empty one.
    std::optional<std::string> query;

    friend bool operator==(const BrokerTarget&, const BrokerTarget&) = default;
};

}  // namespace outlayer
