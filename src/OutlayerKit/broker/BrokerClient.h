#pragma once

#include "OutlayerKit/broker/BrokerConcreteRequest.h"
#include "OutlayerKit/broker/BrokerError.h"
#include "OutlayerKit/broker/BrokerResponse.h"
#include "OutlayerKit/broker/BrokerTarget.h"
#include "OutlayerKit/broker/ForwardRequest.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/HTTPTransport.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace outlayer {

// The client of the service's forwarding broker.
//
// The static functions are the broker's wire format and the builders of the response records
// submitted for a fetch entry: pure, thread-safe, no I/O.
//
// An instance lives for one refresh run and is shared by the run's workers: it sends forward
// requests, counts first tries per signing token against the forward cap (exactly, whatever the
// number of threads) and retries request lists. Its mutex guards only the counts, never a send or
// a sleep.
class BrokerClient {
public:
    // ---- Forwarding ----

    static constexpr int defaultForwardCap = 100;
    static constexpr int defaultRetryAttempts = 5;
    static constexpr double defaultRetryBaseS = 0.5;
    static constexpr double defaultRetryFactor = 2.0;

    // How the client waits between tries. Returns after `seconds`, or early and silently when the
    // stop token fires; never throws.
    using SleepFunction = std::function<void(double seconds, std::stop_token stopToken)>;
    // Makes, and signs, the request of one try; called once per try. May throw.
    using RequestMaker = std::function<ForwardRequest()>;
    // Whether the run may still wait that many seconds.
    using WaitBudget = std::function<bool(double seconds)>;

    // Sleeps `seconds` (nothing for 0 or less), waking early when the stop token fires.
    static void defaultSleep(double seconds, std::stop_token stopToken);

    // `brokerURL` is brokerURL(apiBaseURL); trailing "/" are removed. A cap or attempt count below 1
    // acts as 1. The API key goes out only as the bearer token.
    BrokerClient(std::string_view brokerURL, std::string apiKey, std::shared_ptr<const HTTPTransport> transport,
                 int forwardCap = defaultForwardCap, int retryAttempts = defaultRetryAttempts,
                 double retryBaseS = defaultRetryBaseS, double retryFactor = defaultRetryFactor,
                 SleepFunction sleep = defaultSleep);
    BrokerClient(const BrokerClient&) = delete;
    BrokerClient& operator=(const BrokerClient&) = delete;

    const std::string& brokerBaseURL() const noexcept { return brokerBaseURL_; }
    int forwardCap() const noexcept { return forwardCap_; }
    int retryAttempts() const noexcept { return retryAttempts_; }
    double retryBaseS() const noexcept { return retryBaseS_; }
    double retryFactor() const noexcept { return retryFactor_; }

    // Forwards counted so far, per signing token.
    std::map<std::string, int> entryCount() const;
    int entryCount(const std::string& signingToken) const;

    // Counts a first try of a signing token, or throws BrokerForwardCapError (count unchanged) when
    // the token has reached the cap. Requests without a token, and retries, are neither counted nor
    // refused.
    void checkForwardCap(const ForwardRequest& request);

    // Sends the request once: the cap check (counted before sending, so a failed send still counts),
    // then a POST of forwardBody to brokerBaseURL + "/forward" with the bearer key. Returns the
    // provider's answer, whatever its status. Throws BrokerForwardCapError; BrokerError for the
    // broker's error replies, malformed envelopes and transport failures ("network_error", status 0);
    // CancellationError when the stop token fires.
    BrokerResponse forward(const ForwardRequest& request, std::stop_token stopToken = {});

    // Up to retryAttempts tries of makeRequest's request. Provider answers 429 and 5xx, and transient
    // broker errors, are tried again after retryBaseS × retryFactor^attempt seconds, raised (never
    // lowered) to the Retry-After value. The last try's answer is returned whatever its status.
    // Retries are marked isRetry and pass the cap uncounted. canWait (when given) is asked before
    // each wait and again with 0 after it: a refusal throws BrokerRunDeadlineError. A fired stop
    // token ends the call with CancellationError at once. Throws BrokerForwardCapError,
    // BrokerRunDeadlineError, BrokerError, CancellationError or what makeRequest throws.
    BrokerResponse forwardWithRetry(const RequestMaker& makeRequest, const WaitBudget& canWait = {},
                                    std::stop_token stopToken = {});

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

    // The broker base URL from the service base URL: its root (see serviceURL) and "/broker/v1";
    // empty when the base is no URL with a host.
    static std::string brokerURL(std::string_view apiBaseURL);

    // Where a provider URL points: lower-case host (with ":" and the port when the URL names one;
    // IPv6 literals keep their brackets), percent-encoded path ("/" when empty), query (absent when
    // empty), and the method unchanged. A URL that does not parse gives the empty host and path "/".
    static BrokerTarget parseBrokerTarget(std::string_view url, std::string_view method);

    // The forward request of a plan's concrete request: its target, its headers with the signer's
    // laid over them (same name, same case replaces), its body and reqSig, the signing token, and
    // isRetry false. Rethrows what the sign function throws.
    static ForwardRequest buildForwardRequest(const BrokerConcreteRequest& request, const SignFunction& sign,
                                              const std::optional<std::string>& signingToken);

    // The JSON body posted to the broker: "target", "headers", then "body", "signing_token" and
    // "req_sig" when present ("body" even when empty; the other two only when not empty).
    static JSONValue forwardBody(const ForwardRequest& request);

    // The provider's answer from a 2xx reply. Throws BrokerError "malformed_response" with the
    // reply's status when the body is not a JSON object holding an integral "status", a string
    // "body" and an object "headers".
    static BrokerResponse decodeEnvelope(std::string_view body, int httpStatus);

    // The BrokerError of a non-2xx reply; never fails. A known "error.code" is kept, else the code
    // follows the status; the message is "error.message", else "broker <status>" with the raw code in
    // parentheses when there was one; Retry-After and "error.request_id" are taken when usable.
    static BrokerError decodeErrorReply(std::string_view body, const HTTPResponse& response);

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

private:
    void waitBeforeRetry(int attempt, std::optional<double> retryAfterS, const WaitBudget& canWait,
                         std::stop_token stopToken) const;

    std::string brokerBaseURL_;
    std::string apiKey_;
    std::shared_ptr<const HTTPTransport> transport_;
    int forwardCap_;
    int retryAttempts_;
    double retryBaseS_;
    double retryFactor_;
    SleepFunction sleep_;

    mutable std::mutex mutex_;
    std::map<std::string, int> entryCount_;
};

}  // namespace outlayer
