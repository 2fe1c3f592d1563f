// The static half of BrokerClient: the broker's wire format and the response records.
#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"
#include "OutlayerKit/net/HTTPHeaders.h"
#include "OutlayerKit/net/URLComponents.h"
#include "OutlayerKit/text/Base64.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace outlayer {
namespace {


// The Unicode space separators and the tab, as UTF-8. Line breaks are not trimmed.
constexpr std::array<std::string_view, 18> horizontalSpaces = {
    " ",            "\t",           "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

std::string_view trimmingHorizontalSpaces(std::string_view text) {
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (const std::string_view space : horizontalSpaces) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

JSONValue headersObject(const BrokerHeaders& headers) {
    JSONObject object;
    for (const auto& [name, value] : headers) {
        object.set(name, value);
    }
    return object;
}

JSONValue record(std::string_view requestURL, std::string_view purpose, int status, JSONValue headers,
                 std::string bodyBase64) {
    JSONObject object;
    object.set("request_url", requestURL);
    object.set("request_purpose", purpose);
    object.set("status", status);
    object.set("headers", std::move(headers));
    object.set("body_b64", std::move(bodyBase64));
    return object;
}

// An integral envelope status that fits an int.
std::optional<int> integralStatus(const JSONValue* value) {
    const std::optional<double> number = value ? value->numberValue() : std::nullopt;
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number ||
        *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

}  // namespace

std::string_view BrokerClient::brokerCodeForStatus(int httpStatus) {
    switch (httpStatus) {
    case 400: return "invalid_request";
    case 401: return "unauthenticated";
    case 403: return "forbidden";
    case 413: return "payload_too_large";
    case 429: return "rate_limited";
    case 502: return "broker_unreachable";
    case 503: return "service_unavailable";
    case 504: return "broker_timeout";
    default: return "unexpected_status";
    }
}

std::string BrokerClient::brokerURL(std::string_view apiBaseURL) {
    return serviceURL(apiBaseURL, "/broker/v1");
}

BrokerTarget BrokerClient::parseBrokerTarget(std::string_view url, std::string_view method) {
    BrokerTarget target;
    target.method = std::string(method);
    const std::optional<URLComponents> components = URLComponents::parse(url);
    if (!components) {
        return target;
    }
    target.host = lowercasedASCII(components->host.value_or(""));
    if (components->port) {
        target.host.push_back(':');
        target.host.append(jsonNumberText(*components->port));
    }
    if (!components->path.empty()) {
        target.path = components->path;
    }
    if (components->query && !components->query->empty()) {
        target.query = components->query;
    }
    return target;
}

ForwardRequest BrokerClient::buildForwardRequest(const BrokerConcreteRequest& request, const SignFunction& sign,
                                                 const std::optional<std::string>& signingToken) {
    ForwardRequest forwardRequest;
    forwardRequest.target = parseBrokerTarget(request.url, request.method);
    BrokerHeaders signedHeaders = sign(forwardRequest.target, request.body);
    forwardRequest.headers = request.headers;
    for (auto& [name, value] : signedHeaders) {
        forwardRequest.headers[name] = std::move(value);
    }
    forwardRequest.body = request.body;
    forwardRequest.signingToken = signingToken;
    forwardRequest.reqSig = request.reqSig;
    return forwardRequest;
}

JSONValue BrokerClient::forwardBody(const ForwardRequest& request) {
    JSONObject target;
    target.set("host", request.target.host);
    target.set("path", request.target.path);
    target.set("method", request.target.method);
    if (request.target.query) {
        target.set("query", *request.target.query);
    }
    JSONObject body;
    body.set("target", std::move(target));
    body.set("headers", headersObject(request.headers));
    if (request.body) {
        body.set("body", *request.body);
    }
    if (request.signingToken && !request.signingToken->empty()) {
        body.set("signing_token", *request.signingToken);
    }
    if (request.reqSig && !request.reqSig->empty()) {
        body.set("req_sig", *request.reqSig);
    }
    return body;
}

BrokerResponse BrokerClient::decodeEnvelope(std::string_view body, int httpStatus) {
    JSONValue envelope;
    try {
        envelope = parseJSON(body);
    } catch (const JSONParseError&) {
        throw BrokerError("malformed_response", httpStatus, "non-JSON envelope");
    }
    if (envelope.objectValue() == nullptr) {
        throw BrokerError("malformed_response", httpStatus, "non-JSON envelope");
    }
    const std::optional<int> status = integralStatus(envelope.member("status"));
    const JSONValue* bodyValue = envelope.member("body");
    const std::string* bodyText = bodyValue ? bodyValue->stringValue() : nullptr;
    const JSONValue* headersValue = envelope.member("headers");
    const JSONObject* headers = headersValue ? headersValue->objectValue() : nullptr;
    if (!status || bodyText == nullptr || headers == nullptr) {
        throw BrokerError("malformed_response", httpStatus, "envelope missing fields");
    }
    BrokerResponse response;
    response.status = *status;
    for (const JSONMember& member : *headers) {
        if (const std::string* value = member.value.stringValue()) {
            response.headers[member.key] = *value;
        }
    }
    response.body = *bodyText;
    const JSONValue* signature = envelope.member("signature");
    if (const std::string* text = signature ? signature->stringValue() : nullptr) {
        response.signature = *text;
    }
    return response;
}

BrokerError BrokerClient::decodeErrorReply(std::string_view body, const HTTPResponse& response) {
    JSONObject error;
    try {
        const JSONValue reply = parseJSON(body);
        const JSONValue* errorValue = reply.member("error");
        if (const JSONObject* object = errorValue ? errorValue->objectValue() : nullptr) {
            error = *object;
        }
    } catch (const JSONParseError&) {
        // An unreadable reply is still an error reply; its status speaks for it.
    }
    const auto stringMember = [&](std::string_view key) -> const std::string* {
        const JSONValue* value = error.get(key);
        return value ? value->stringValue() : nullptr;
    };
    const int status = response.statusCode;
    const std::string* rawCode = stringMember("code");
    const bool known = rawCode != nullptr && std::find(knownBrokerCodes.begin(), knownBrokerCodes.end(),
                                                        std::string_view(*rawCode)) != knownBrokerCodes.end();
    std::string code = known ? *rawCode : std::string(brokerCodeForStatus(status));
    std::string message;
    if (const std::string* text = stringMember("message")) {
        message = *text;
    } else {
        message = "broker " + jsonNumberText(status);
        if (rawCode != nullptr) {
            message += " (" + *rawCode + ")";
        }
    }
    const std::string* requestID = stringMember("request_id");
    return BrokerError(std::move(code), status, std::move(message), parseRetryAfter(response.headers.value("Retry-After")),
                       requestID ? std::optional<std::string>(*requestID) : std::nullopt);
}

int BrokerClient::relayStatus(const BrokerError& error) {
    if (error.httpStatus() >= 400) {
        return error.httpStatus();
    }
    const std::string& code = error.code();
    if (code == "rate_limited") {
        return 429;
    }
    if (code == "upstream_timeout") {
        return 504;
    }
    if (code == "upstream_unreachable" || code == "network_error") {
        return 502;
    }
    return 500;
}

std::optional<double> BrokerClient::parseRetryAfter(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    const std::string_view digits = trimmingHorizontalSpaces(*value);
    if (digits.empty()) {
        return std::nullopt;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::int64_t seconds = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return std::min(static_cast<double>(seconds), maxRetryAfterS);
}

std::optional<std::string> BrokerClient::headerValue(const BrokerHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringASCIICase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

JSONValue BrokerClient::toRawResponsePayload(const BrokerConcreteRequest& request, const BrokerResponse& response) {
    JSONValue payload = record(request.url, request.purpose, response.status, headersObject(response.headers),
                               response.body);
    payload.objectValue()->set("signature", response.signature ? JSONValue(*response.signature) : JSONValue(nullptr));
    return payload;
}

JSONValue BrokerClient::providerErrorResponse(int status, std::string_view purpose, std::string_view detail,
                                              const std::optional<std::string>& errorCode,
                                              const std::optional<std::string>& errorReason) {
    JSONValue error(detail);
    if (errorCode) {
        JSONObject described;
        described.set("code", *errorCode);
        described.set("message", detail);
        if (errorReason) {
            described.set("reason", *errorReason);
        }
        error = std::move(described);
    }
    std::string errorBody;
    serializeJSON(JSONObject{{"error", std::move(error)}}, errorBody);
    return record(providerErrorSentinelURL, purpose, status, JSONObject{{"content-type", "application/json"}},
                  Base64::encode(errorBody));
}

JSONValue BrokerClient::syntheticResponse(const BrokerConcreteRequest& request, int status, std::string_view text) {
    JSONValue payload = record(request.url, request.purpose, status, JSONObject{}, Base64::encode(text));
    payload.objectValue()->set("synthetic", true);
    return payload;
}

JSONValue BrokerClient::syntheticDeadline(const BrokerConcreteRequest& request) {
    return syntheticResponse(request, 504, "run deadline exceeded");
}

JSONValue BrokerClient::syntheticBrokerFailure(const BrokerConcreteRequest& request, const BrokerError& error) {
    std::string text = error.code();
    if (error.requestID()) {
        text += ":" + *error.requestID();
    }
    text += ": " + error.message();
    return syntheticResponse(request, relayStatus(error), text);
}

JSONValue BrokerClient::syntheticForwardCapResponse(std::string_view requestURL, std::string_view purpose) {
    JSONValue payload = record(requestURL, purpose, 429, JSONObject{}, "");
    payload.objectValue()->set("synthetic", true);
    payload.objectValue()->set("synthetic_reason", "forward_cap_exceeded");
    return payload;
}

JSONValue BrokerClient::syntheticSkipResponse(std::string_view requestURL, std::string_view purpose,
                                              std::string_view reason, std::string_view detail) {
    JSONValue payload = record(requestURL, purpose, 204, JSONObject{}, Base64::encode(detail));
    payload.objectValue()->set("synthetic", true);
    payload.objectValue()->set("synthetic_reason", reason);
    return payload;
}

}  // namespace outlayer
