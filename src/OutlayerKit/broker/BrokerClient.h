#pragma once

#include "OutlayerKit/broker/BrokerConcreteRequest.h"
#include "OutlayerKit/broker/BrokerError.h"
#include "OutlayerKit/broker/BrokerResponse.h"
#include "OutlayerKit/broker/BrokerTarget.h"
#include "OutlayerKit/broker/ForwardRequest.h"
#include "OutlayerKit/json/JSONValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// The client of the service's forwarding broker. The static functions are the broker's wire format
// and the builders of the response records submitted for a fetch entry: pure, thread-safe, no I/O.
class BrokerClient {
public:
    // ---- Wire format ----

    // The "request_url" of records that stand for an internal failure rather than a provider request.
    static constexpr std::string_view providerErrorSentinelURL = "ol-internal://macos-refresh";
    // The ceiling of parseRetryAfter, in seconds.
    static constexpr double maxRetryAfterS = 600;
    // The codes an error reply may carry that are kept as sent.
    static constexpr std::array<std::string_view, 12> knownBrokerCodes = {
        "invalid_request", "host_not_allowed",  "method_not_allowed", "header_not_allowed",
        "unauthenticated", "forbidden",         "payload_too_large",  "rate_limited",
        "upstream_unreachable", "upstream_timeout", "internal_error", "worker_pool_exhausted",
    };
    // The code of an error reply whose own code is missing or unknown, by the reply's HTTP status
    // ("unexpected_status" for a status without an entry).
    static std::string_view brokerCodeForStatus(int httpStatus);

    // The broker base URL from the service base URL: trailing "/" removed, one "/api/v1" ending
    // removed, "/broker/v1" appended.
    static std::string brokerURL(std::string_view apiBaseURL);

    // The JSON body posted to the broker: "target", "headers", then "body", "signing_token" and
    // "req_sig" when present ("body" even when empty; the other two only when not empty).
    static JSONValue forwardBody(const ForwardRequest& request);

    // The provider's answer from a 2xx reply. Throws BrokerError "malformed_response" with the
    // reply's status when the body is not a JSON object holding an integral "status", a string
    // "body" and an object "headers".
    static BrokerResponse decodeEnvelope(std::string_view body, int httpStatus);

    // The HTTP status a broker error stands for: its own status from 400 up, else by code.
    static int relayStatus(const BrokerError& error);

    // Whole seconds of a Retry-After value, capped at maxRetryAfterS; nothing for anything but
    // ASCII digits (after trimming spaces and tabs), or for a number beyond 64 bits.
    static std::optional<double> parseRetryAfter(const std::optional<std::string>& value);

    // The value of the first header whose name equals `name` without regard to ASCII case.
    static std::optional<std::string> headerValue(const BrokerHeaders& headers, std::string_view name);

    // ---- Response records (JSON objects with their members in a fixed order) ----

    // A relayed provider answer: request_url, request_purpose, status, headers, body_b64, signature
    // (null when the broker sent none).
    static JSONValue toRawResponsePayload(const BrokerConcreteRequest& request, const BrokerResponse& response);

    // An internal failure: request_url providerErrorSentinelURL, the status, a JSON content type and
    // the base64 of {"error": detail}, or {"error": {"code", "message": detail, "reason"}} when a
    // code is given (the reason only when given).
    static JSONValue providerErrorResponse(int status, std::string_view purpose, std::string_view detail,
                                           const std::optional<std::string>& errorCode = std::nullopt,
                                           const std::optional<std::string>& errorReason = std::nullopt);

    // A made-up answer to `request`: the status, no headers, the base64 of `text`, "synthetic": true.
    static JSONValue syntheticResponse(const BrokerConcreteRequest& request, int status, std::string_view text);

    // syntheticResponse 504 "run deadline exceeded".
    static JSONValue syntheticDeadline(const BrokerConcreteRequest& request);

    // syntheticResponse with relayStatus(error) and "code:requestID: message" (or "code: message").
    static JSONValue syntheticBrokerFailure(const BrokerConcreteRequest& request, const BrokerError& error);

    // 429, empty body, "synthetic_reason": "forward_cap_exceeded".
    static JSONValue syntheticForwardCapResponse(std::string_view requestURL, std::string_view purpose);

    // 204 with the base64 of `detail` and the given "synthetic_reason"; for skipped fetch entries.
    static JSONValue syntheticSkipResponse(std::string_view requestURL, std::string_view purpose,
                                           std::string_view reason, std::string_view detail);
};

}  // namespace outlayer
