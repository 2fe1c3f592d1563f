#pragma once

#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/HTTPTransport.h"
#include "OutlayerKit/net/URLComponents.h"

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {

// The client of the service's REST API for one base URL and one API key. Immutable, so calls from
// many threads may be in flight on one client at once. Every call takes the same road: build the
// request, send it, check that the service answered, validate the status, decode the body.
class APIClient {
public:
    static constexpr std::string_view serverIdentityHeader = "X-OL-Server";
    using QueryItem = URLComponents::QueryItem;

    APIClient(std::string_view baseURL, std::string apiKey, std::shared_ptr<const HTTPTransport> transport);

    // The base URL without trailing "/".
    const std::string& baseURL() const noexcept { return baseURL_; }

    void registerDevice(const std::string& token, const std::string& bundleID, const std::string& environment,
                        std::stop_token stopToken = {}) const;
    void unregisterDevice(const std::string& token, std::stop_token stopToken = {}) const;
    JSONValue postForOpaqueJSON(std::string_view path, const JSONValue& body, std::stop_token stopToken = {}) const;

    // Base URL and path joined as text, the query items (escaped) in place of any query, the bearer
    // key and "Accept: application/json"; a body goes out as compact JSON. Throws a network error
    // of kind configuration when the result is no http(s) URL on the base URL's scheme, host and port.
    HTTPRequest makeRequest(std::string_view method, std::string_view path, const std::vector<QueryItem>& query = {},
                            const JSONValue* body = nullptr) const;
    // `perform`, then refuses an answer without the service's identity header.
    HTTPResult send(const HTTPRequest& request, std::stop_token stopToken = {}) const;
    // The transport call; transport failures become network errors, cancellation stays cancellation.
    HTTPResult perform(const HTTPRequest& request, std::stop_token stopToken = {}) const;
    // 401 and 403 are an invalid key; any other status from 400 up a status error with method and path.
    void validate(std::string_view method, std::string_view path, const HTTPResponse& response) const;

private:
    APIError unreachable(NetworkFailureKind kind) const;
    HTTPResult call(std::string_view method, const std::string& path, const std::vector<QueryItem>& query,
                    const JSONValue* body, std::stop_token stopToken) const;

    std::string baseURL_;
    std::string apiKey_;
    std::shared_ptr<const HTTPTransport> transport_;
    // "Could not reach " and the base URL without user information, query or fragment.
    std::string unreachableMessage_;
};

// The text with every trailing "/" removed.
std::string trimmingTrailingSlashes(std::string_view text);

}  // namespace outlayer
