#include "OutlayerKit/oauth/OAuthBrokerClient.h"

#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"
#include "OutlayerKit/net/URLComponents.h"
#include "OutlayerKit/net/URLError.h"
#include "OutlayerKit/oauth/OAuthError.h"
#include "OutlayerKit/text/Decimal.h"

namespace outlayer {

namespace {

constexpr auto requestTimeout = std::chrono::seconds(60);

std::optional<JSONValue> parsedOrNone(std::string_view body) {
    try {
        return parseJSON(body);
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

}  // namespace

std::string OAuthBrokerClient::oauthURL(std::string_view apiBaseURL) {
    return serviceURL(apiBaseURL, "/oauth/v1");
}

bool OAuthBrokerClient::isSafePath(std::string_view path) noexcept {
    if (!path.starts_with('/')) {
        return false;
    }
    // Servers read an escaped dot as a dot, so "%2e%2e" climbs as well as "..".
    bool previousWasDot = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c <= 0x20 || c == 0x7F || c == '?' || c == '#') {
            return false;
        }
        bool dot = c == '.';
        if (c == '%' && i + 2 < path.size() && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) {
            dot = true;
            i += 2;
        }
        if (dot && previousWasDot) {
            return false;
        }
        previousWasDot = dot;
    }
    return true;
}

OAuthBrokerClient::OAuthBrokerClient(std::string_view baseURL, std::string apiKey,
                                     std::shared_ptr<const HTTPTransport> transport)
    : baseURL_(trimmingTrailingSlashes(baseURL)), apiKey_(std::move(apiKey)), transport_(std::move(transport)) {}

HTTPResult OAuthBrokerClient::post(std::string_view path, const JSONValue& body, std::string_view failurePrefix,
                                   std::stop_token stopToken) const {
    // The path comes from the service: it is appended as it stands only when it cannot leave the
    // broker's base, so the bearer key goes nowhere else.
    if (!isSafePath(path) || !URLComponents::joinedUnderBase(baseURL_, path)) {
        throw OAuthError(std::string(invalidURLMessage), 502);
    }

    HTTPRequest request;
    request.url = baseURL_ + std::string(path);
    request.method = "POST";
    request.timeout = requestTimeout;
    request.headers.set("Authorization", "Bearer " + apiKey_);
    request.headers.set("Content-Type", "application/json");
    std::string text;
    serializeJSON(body, text);
    request.body = std::move(text);

    HTTPResult result;
    try {
        result = transport_->send(request, stopToken);
    } catch (const CancellationError&) {
        throw;
    } catch (const URLError& error) {
        if (error.code() == URLError::Code::cancelled) {
            throw CancellationError();
        }
        throw OAuthError("could not reach oauth-broker: " + std::string(error.what()), 502);
    } catch (const std::exception& error) {
        throw OAuthError("could not reach oauth-broker: " + std::string(error.what()), 502);
    }

    const int status = result.response.statusCode;
    if (status == 401 || status == 409) {
        throw OAuthError(std::string(rejectedMessage), status);
    }
    if (status >= 400) {
        throw OAuthError(std::string(failurePrefix) + " (" + decimal(status) + ")", status);
    }
    return result;
}

OAuthMintResult OAuthBrokerClient::mint(std::string_view path, std::string_view refreshToken,
                                        std::stop_token stopToken) const {
    const JSONValue body(JSONObject{{"refresh_token", JSONValue(refreshToken)}});
    const HTTPResult result = post(path, body, "oauth mint failed", stopToken);
    const std::optional<JSONValue> answer = parsedOrNone(result.body);
    if (!answer) {
        throw OAuthError(std::string(malformedMessage), 502);
    }
    OAuthMintResult minted;
    if (answer->objectValue() != nullptr) {
        const JSONValue* access = answer->member("access_token");
        if (access != nullptr && access->stringValue() != nullptr) {
            minted.accessToken = *access->stringValue();
        }
        const JSONValue* refresh = answer->member("refresh_token");
        if (refresh != nullptr && refresh->stringValue() != nullptr) {
            minted.refreshToken = *refresh->stringValue();
        }
    }
    return minted;
}

std::string OAuthBrokerClient::mintFromGrant(std::string_view path, const JSONValue& envelope,
                                             std::stop_token stopToken) const {
    const HTTPResult result = post(path, envelope, "installation mint failed", stopToken);
    const std::optional<JSONValue> answer = parsedOrNone(result.body);
    const JSONValue* access = answer && answer->objectValue() != nullptr ? answer->member("access_token") : nullptr;
    const std::string* token = access != nullptr ? access->stringValue() : nullptr;
    if (token == nullptr || token->empty()) {
        throw OAuthError(std::string(malformedMessage), 502);
    }
    return *token;
}

}  // namespace outlayer
