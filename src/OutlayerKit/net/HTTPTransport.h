#pragma once

#include "OutlayerKit/net/HTTPHeaders.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace outlayer {

struct HTTPRequest {
    std::string url;
    std::string method = "GET";
    HTTPHeaders headers;
    std::optional<std::string> body;
    // Longest wait for more data; the transport's own limit applies when it is shorter.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);

    friend bool operator==(const HTTPRequest&, const HTTPRequest&) = default;
};

struct HTTPResponse {
    int statusCode = 0;
    HTTPHeaders headers;

    friend bool operator==(const HTTPResponse&, const HTTPResponse&) = default;
};

struct HTTPResult {
    std::string body;
    HTTPResponse response;
};

// The one way out of the process for HTTP. Implementations are shared by many threads at once and
// hold no mutable state of their own. Every HTTP status is a successful send; transport failures
// are URLError, and a fired stop token ends the call with CancellationError.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    virtual HTTPResult send(const HTTPRequest& request, std::stop_token stopToken) const = 0;
};

}  // namespace outlayer
