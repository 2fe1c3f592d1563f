#include "OutlayerKit/api/APIClient.h"

#include "OutlayerKit/core/CancellableSleep.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"
#include "OutlayerKit/net/URLError.h"
#include "OutlayerKit/wire/WireCoding.h"

namespace outlayer {

namespace {

constexpr auto requestTimeout = std::chrono::seconds(60);

std::string runPath(const std::string& runID) { return "/fetch-runs/" + percentEncodePathSegment(runID); }

}  // namespace

std::string trimmingTrailingSlashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string serviceURL(std::string_view apiBaseURL, std::string_view servicePath) {
    constexpr std::string_view restSuffix = "/api/v1";
    // Parsed rather than cut as text: in "https://api/v1" the ending is partly the host.
    const std::optional<URLComponents> base = URLComponents::parse(apiBaseURL);
    if (!base || !base->scheme || !base->host || base->host->empty()) {
        return {};
    }
    std::string_view path = base->path;
    while (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    if (path.ends_with(restSuffix)) {
        path.remove_suffix(restSuffix.size());
    }
    URLComponents root;
    root.scheme = base->scheme;
    root.host = base->host;
    root.port = base->port;
    root.path = std::string(path) + std::string(servicePath);
    return root.string();
}

APIClient::APIClient(std::string_view baseURL, std::string apiKey, std::shared_ptr<const HTTPTransport> transport)
    : baseURL_(trimmingTrailingSlashes(baseURL)),
      apiKey_(std::move(apiKey)),
      transport_(std::move(transport)),
      unreachableMessage_("Could not reach " + redactedURLText(baseURL_)) {}

APIError APIClient::unreachable(NetworkFailureKind kind) const { return APIError::network(unreachableMessage_, kind); }

HTTPRequest APIClient::makeRequest(std::string_view method, std::string_view path, const std::vector<QueryItem>& query,
                                   const JSONValue* body) const {
    std::optional<URLComponents> parts = URLComponents::joinedUnderBase(baseURL_, path);
    if (!parts) {
        throw unreachable(NetworkFailureKind::configuration);
    }
    parts->setQueryItems(query);

    HTTPRequest request;
    request.url = parts->string();
    request.method = std::string(method);
    request.timeout = requestTimeout;
    request.headers.set("Authorization", "Bearer " + apiKey_);
    request.headers.set("Accept", "application/json");
    if (body != nullptr) {
        request.headers.set("Content-Type", "application/json");
        std::string text;
        serializeJSON(*body, text);
        request.body = std::move(text);
    }
    return request;
}

HTTPResult APIClient::perform(const HTTPRequest& request, std::stop_token stopToken) const {
    try {
        return transport_->send(request, stopToken);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (const URLError& error) {
        if (error.code() == URLError::Code::cancelled) {
            throw CancellationError();
        }
        throw unreachable(classifyNetworkFailure(error));
    } catch (const std::exception& error) {
        throw unreachable(classifyNetworkFailure(error));
    }
}

HTTPResult APIClient::send(const HTTPRequest& request, std::stop_token stopToken) const {
    HTTPResult result = perform(request, stopToken);
    if (!result.response.headers.contains(serverIdentityHeader)) {
        throw unreachable(NetworkFailureKind::unattributable);
    }
    return result;
}

void APIClient::validate(std::string_view method, std::string_view path, const HTTPResponse& response) const {
    const int status = response.statusCode;
    if (status == 401 || status == 403) {
        throw APIError::invalidKey("Invalid or expired API key.");
    }
    if (status >= 400) {
        throw APIError::status(std::string(method), std::string(path), status);
    }
}

HTTPResult APIClient::call(std::string_view method, const std::string& path, const std::vector<QueryItem>& query,
                           const JSONValue* body, std::stop_token stopToken) const {
    HTTPResult result = send(makeRequest(method, path, query, body), stopToken);
    validate(method, path, result.response);
    return result;
}

APIClient::PutVaultResponse APIClient::PutVaultResponse::decode(const JSONValue& json) {
    return PutVaultResponse{KeyedDecoder(json).required<std::int64_t>("revision")};
}

Me APIClient::me(std::stop_token stopToken) const {
    return decodeJSON<Me>(call("GET", "/me", {}, nullptr, stopToken).body);
}

Preferences APIClient::preferences(std::stop_token stopToken) const {
    return decodeJSON<Preferences>(call("GET", "/account/preferences", {}, nullptr, stopToken).body);
}

MtdSummary APIClient::summary(const std::optional<std::string>& provider, const std::optional<std::string>& instanceKey,
                              std::stop_token stopToken) const {
    std::vector<QueryItem> query;
    if (provider) {
        query.emplace_back("provider", *provider);
        if (instanceKey) {
            query.emplace_back("instance_key", *instanceKey);
        }
    }
    return decodeJSON<MtdSummary>(call("GET", "/dashboard/summary", query, nullptr, stopToken).body);
}

std::vector<ProviderBreakdown> APIClient::breakdown(std::stop_token stopToken) const {
    return decodeJSON<std::vector<ProviderBreakdown>>(call("GET", "/dashboard/breakdown", {}, nullptr, stopToken).body);
}

std::vector<ProviderInfo> APIClient::providers(std::stop_token stopToken) const {
    return decodeJSON<std::vector<ProviderInfo>>(call("GET", "/providers", {}, nullptr, stopToken).body);
}

void APIClient::registerDevice(const std::string& token, const std::string& bundleID, const std::string& environment,
                               std::stop_token stopToken) const {
    const JSONValue body(JSONObject{{"token", token}, {"bundle_id", bundleID}, {"environment", environment}});
    call("POST", "/devices", {}, &body, stopToken);
}

void APIClient::unregisterDevice(const std::string& token, std::stop_token stopToken) const {
    call("DELETE", "/devices/" + percentEncodePathSegment(token), {}, nullptr, stopToken);
}

std::optional<VaultBlob> APIClient::vault(std::stop_token stopToken) const {
    const HTTPResult result = send(makeRequest("GET", "/vault"), stopToken);
    // Only the service's own 404 (the identity check came first) means there is no vault.
    if (result.response.statusCode == 404) {
        return std::nullopt;
    }
    validate("GET", "/vault", result.response);
    const JSONValue value = decodeJSON<JSONValue>(result.body);
    if (value.isNull()) {
        return std::nullopt;
    }
    return decodeValue<VaultBlob>(value);
}

std::int64_t APIClient::putVault(const std::string& jwe, std::int64_t expectedRevision, std::stop_token stopToken) const {
    const JSONValue body(JSONObject{{"jwe", jwe}, {"expected_revision", expectedRevision}});
    try {
        return PutVaultResponse::decode(decodeJSON<JSONValue>(call("PUT", "/vault", {}, &body, stopToken).body)).revision;
    } catch (const APIError& error) {
        if (error.errorCase() == APIError::Case::status && error.statusCode() == 409) {
            throw APIError::vaultRevisionConflict();
        }
        throw;
    }
}

JSONValue APIClient::postForOpaqueJSON(std::string_view path, const JSONValue& body, std::stop_token stopToken) const {
    const HTTPResult result = call("POST", std::string(path), {}, &body, stopToken);
    return parseJSON(result.body);
}

FetchRunCreation APIClient::createFetchRun(const std::optional<std::vector<std::string>>& providers,
                                           const std::optional<std::string>& instanceKey,
                                           std::stop_token stopToken) const {
    JSONObject body;
    if (providers) {
        body.set("providers", JSONValue::Array(providers->begin(), providers->end()));
    } else {
        body.set("providers", nullptr);
    }
    if (instanceKey) {
        body.set("instance_key", *instanceKey);
    }
    const JSONValue value(std::move(body));
    return FetchRunCreation::fromJSON(parseJSON(call("POST", "/fetch-runs", {}, &value, stopToken).body));
}

SubmitResult APIClient::submitResponses(const std::string& runID, const std::string& providerID,
                                        const std::string& instanceKey, const std::vector<JSONValue>& responses,
                                        std::stop_token stopToken) const {
    const JSONValue body(JSONObject{{"provider_id", providerID},
                                    {"instance_key", instanceKey},
                                    {"responses", JSONValue::Array(responses.begin(), responses.end())}});
    return decodeJSON<SubmitResult>(call("POST", runPath(runID) + "/responses", {}, &body, stopToken).body);
}

FetchRunStatus APIClient::fetchRun(const std::string& runID, std::stop_token stopToken) const {
    return decodeJSON<FetchRunStatus>(call("GET", runPath(runID), {}, nullptr, stopToken).body);
}

FetchRunStatus APIClient::finalizeRunOnce(const std::string& runID, bool cancelled, std::stop_token stopToken) const {
    const JSONValue body(JSONObject{{"cancelled", cancelled}});
    return decodeJSON<FetchRunStatus>(call("POST", runPath(runID) + "/finalize", {}, &body, stopToken).body);
}

FetchRunStatus APIClient::finalizeRun(const std::string& runID, bool cancelled, std::stop_token stopToken) const {
    try {
        return finalizeRunOnce(runID, cancelled, stopToken);
    } catch (const std::exception& error) {
        if (!APIError::isRetryable(error)) {
            throw;
        }
    }
    sleepOrCancel(finalizeRetryDelay, stopToken);
    return finalizeRunOnce(runID, cancelled, stopToken);
}

}  // namespace outlayer
