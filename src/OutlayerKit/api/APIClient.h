#pragma once

#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/HTTPTransport.h"
#include "OutlayerKit/net/URLComponents.h"
#include "OutlayerKit/wire/FetchRunCreation.h"
#include "OutlayerKit/wire/FetchRunStatus.h"
#include "OutlayerKit/wire/Me.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerKit/wire/Preferences.h"
#include "OutlayerKit/wire/ProviderBreakdown.h"
#include "OutlayerKit/wire/ProviderInfo.h"
#include "OutlayerKit/wire/SubmitResult.h"
#include "OutlayerKit/wire/VaultBlob.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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

    // The answer to a vault write.
    struct PutVaultResponse {
        std::int64_t revision{};
        static PutVaultResponse decode(const JSONValue& json);
    };

    APIClient(std::string_view baseURL, std::string apiKey, std::shared_ptr<const HTTPTransport> transport);

    // The base URL without trailing "/".
    const std::string& baseURL() const noexcept { return baseURL_; }

    // Typed answers fail with DecodingError when they do not fit; every call with APIError on the road
    // and CancellationError when the stop token fires.
    Me me(std::stop_token stopToken = {}) const;
    Preferences preferences(std::stop_token stopToken = {}) const;
    // The whole account, or one card: "provider", then "instance_key" only with a provider.
    MtdSummary summary(const std::optional<std::string>& provider = std::nullopt,
                       const std::optional<std::string>& instanceKey = std::nullopt,
                       std::stop_token stopToken = {}) const;
    std::vector<ProviderBreakdown> breakdown(std::stop_token stopToken = {}) const;
    std::vector<ProviderInfo> providers(std::stop_token stopToken = {}) const;
    void registerDevice(const std::string& token, const std::string& bundleID, const std::string& environment,
                        std::stop_token stopToken = {}) const;
    // The token goes into the path as one escaped segment.
    void unregisterDevice(const std::string& token, std::stop_token stopToken = {}) const;
    // None when the service has no vault (404 from the service, or null).
    std::optional<VaultBlob> vault(std::stop_token stopToken = {}) const;
    // The new revision; a 409 is vaultRevisionConflict.
    std::int64_t putVault(const std::string& jwe, std::int64_t expectedRevision, std::stop_token stopToken = {}) const;
    // Any JSON answer; JSONParseError when it is not JSON.
    JSONValue postForOpaqueJSON(std::string_view path, const JSONValue& body, std::stop_token stopToken = {}) const;
    // Read leniently: any JSON answer gives a run, an empty one when it has not the expected shape.
    FetchRunCreation createFetchRun(const std::optional<std::vector<std::string>>& providers,
                                    const std::optional<std::string>& instanceKey = std::nullopt,
                                    std::stop_token stopToken = {}) const;
    // Run ids go into paths as one escaped segment.
    SubmitResult submitResponses(const std::string& runID, const std::string& providerID,
                                 const std::string& instanceKey, const std::vector<JSONValue>& responses,
                                 std::stop_token stopToken = {}) const;
    FetchRunStatus fetchRun(const std::string& runID, std::stop_token stopToken = {}) const;
    // finalizeRunOnce, and once more after 1 second when the first failure is retryable.
    FetchRunStatus finalizeRun(const std::string& runID, bool cancelled, std::stop_token stopToken = {}) const;
    FetchRunStatus finalizeRunOnce(const std::string& runID, bool cancelled, std::stop_token stopToken = {}) const;

    static constexpr auto finalizeRetryDelay = std::chrono::seconds(1);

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

// A service under the service's root, beside the REST API (the forwarding and OAuth brokers): the
// scheme, host and port of the REST API's base URL, its path without trailing "/" and without one
// "/api/v1" ending (a path without that ending is kept whole), then `servicePath`; user information,
// query and fragment are dropped. The ending is looked for in the parsed path only, never in the
// host. Empty when the base is no URL with a host: requests built on the empty text fail before
// anything is sent, so the bearer key never goes to an address guessed from it.
std::string serviceURL(std::string_view apiBaseURL, std::string_view servicePath);

}  // namespace outlayer
