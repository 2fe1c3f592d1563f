#include "OutlayerKit/api/APIClient.h"

#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"
#include "OutlayerKit/net/URLError.h"

namespace outlayer {

namespace {

constexpr auto requestTimeout = std::chrono::seconds(60);

}  // namespace

std::string trimmingTrailingSlashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

APIClient::APIClient(std::string_view baseURL, std::string apiKey, std::shared_ptr<const HTTPTransport> transport)
    : baseURL_(trimmingTrailingSlashes(baseURL)),
      apiKey_(std::move(apiKey)),
      transport_(std::move(transport)),
      unreachableMessage_("Could not reach " + redactedURLText(baseURL_)) {}

APIError APIClient::unreachable(NetworkFailureKind kind) const { return APIError::network(unreachableMessage_, kind); }

HTTPRequest APIClient::makeRequest(std::string_view method, std::string_view path, const std::vector<QueryItem>& query,
                                   const JSONValue* body) const {
    const auto base = URLComponents::parse(baseURL_);
    auto parts = URLComponents::parse(baseURL_ + std::string(path));
    // The joined URL must still point at the base's scheme, host and port: a path must never move
    // the bearer key to another server.
    if (!base || !parts || !parts->scheme || !parts->host || parts->host->empty() || !parts->hasSameOrigin(*base)) {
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

void APIClient::registerDevice(const std::string& token, const std::string& bundleID, const std::string& environment,
                               std::stop_token stopToken) const {
    const JSONValue body(JSONObject{{"token", token}, {"bundle_id", bundleID}, {"environment", environment}});
    call("POST", "/devices", {}, &body, stopToken);
}

void APIClient::unregisterDevice(const std::string& token, std::stop_token stopToken) const {
    call("DELETE", "/devices/" + percentEncodePathSegment(token), {}, nullptr, stopToken);
}

JSONValue APIClient::postForOpaqueJSON(std::string_view path, const JSONValue& body, std::stop_token stopToken) const {
    const HTTPResult result = call("POST", std::string(path), {}, &body, stopToken);
    return parseJSON(result.body);
}

}  // namespace outlayer
