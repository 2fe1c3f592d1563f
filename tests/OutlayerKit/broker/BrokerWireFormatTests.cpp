/*
 * Pins BrokerClient's static wire helpers to exact bytes and table-driven cases without any
 * network. Record payloads and forward bodies are serialized and compared with named lines in
 * golden files, so any change in field order or escaping shows up. The other tests fix the pure
 * mappings: deriving the broker URL, decoding success envelopes and error replies, choosing a
 * relayed status, parsing Retry-After, splitting provider URLs into targets, and merging signer
 * headers into a forward. Error values are checked for their codes, statuses, texts and
 * transience.
 */
#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/Signers.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/text/Base64.h"
#include "GoldenLines.h"

#include <gtest/gtest.h>

#include <sstream>

namespace outlayer {
namespace {

// This one request feeds every record below, so differences between golden lines come only from
// the response or error passed alongside it.
const BrokerConcreteRequest usageRequest("https://api.example.com/v1/usage?month=2024-05", "GET", {}, std::nullopt,
                                         "usage", std::nullopt);

TEST(BrokerWireFormat, RecordsMatchGoldenBytes) {
    const BrokerResponse signedResponse{200, {{"Content-Type", "application/json"}, {"X-Request-Id", "abc"}},
                                        "eyJvayI6dHJ1ZX0=", "sig-1"};
    const std::vector<std::pair<std::string, JSONValue>> records = {
        {"raw-response", BrokerClient::toRawResponsePayload(usageRequest, signedResponse)},
        {"raw-response-unsigned", BrokerClient::toRawResponsePayload(usageRequest, BrokerResponse{503, {}, "", std::nullopt})},
        {"provider-error-detail", BrokerClient::providerErrorResponse(502, "usage", "step failed: x")},
        {"provider-error-code",
         BrokerClient::providerErrorResponse(500, "credentials", "no key in vault", "missing_credentials")},
        {"provider-error-code-reason", BrokerClient::providerErrorResponse(500, "credentials", "no key in vault",
                                                                           "missing_credentials", "vault_entry_absent")},
        {"synthetic", BrokerClient::syntheticResponse(usageRequest, 418, "caf\xC3\xA9 \"quoted\"")},
        {"deadline", BrokerClient::syntheticDeadline(usageRequest)},
        {"broker-failure",
         BrokerClient::syntheticBrokerFailure(usageRequest, BrokerError("upstream_timeout", 0, "provider took too long"))},
        {"broker-failure-request-id",
         BrokerClient::syntheticBrokerFailure(usageRequest, BrokerError("rate_limited", 503, "slow down", 30.0, "req-42"))},
        {"forward-cap", BrokerClient::syntheticForwardCapResponse(usageRequest.url, "usage")},
        {"skip", BrokerClient::syntheticSkipResponse(usageRequest.url, "usage", "disabled", "connection disabled by user")},
    };
    const auto golden = test::goldenLines("broker/records.txt");
    // The size check makes the golden file and this table cover the same names. at() then throws
    // on any record name the file lacks.
    ASSERT_EQ(golden.size(), records.size());
    for (const auto& [name, value] : records) {
        EXPECT_EQ(value.serialized(), golden.at(name)) << name;
    }
}

TEST(BrokerWireFormat, ForwardBodiesMatchGoldenBytes) {
    // The "full" line is also the exact body the forwarding test expects the broker to receive.
    // Changing this request means changing that golden line too.
    ForwardRequest full;
    full.target = {"api.example.com:8443", "/v1/a%20b", "POST", "x=1"};
    full.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}};
    full.body = "e30=";
    full.signingToken = "st-1";
    full.reqSig = "rs-1";
    full.isRetry = true;  // never sent

    // Empty strings are set explicitly so the golden line shows how present-but-empty values
    // serialize, as opposed to absent ones.
    ForwardRequest emptyParts;
    emptyParts.target = {"h", "/", "GET", std::nullopt};
    emptyParts.body = "";
    emptyParts.signingToken = "";
    emptyParts.reqSig = "";

    ForwardRequest noBody;
    // Uses an IPv6 host, a lowercase method and no body or request signature, so optional fields
    // are left out of the serialized body.
    noBody.target = {"[::1]:9000", "/p", "delete", std::nullopt};
    noBody.headers = {{"X", "1"}};
    noBody.signingToken = "st-2";

    const auto golden = test::goldenLines("broker/forward-bodies.txt");
    EXPECT_EQ(BrokerClient::forwardBody(full).serialized(), golden.at("full"));
    EXPECT_EQ(BrokerClient::forwardBody(emptyParts).serialized(), golden.at("empty-body-and-tokens"));
    EXPECT_EQ(BrokerClient::forwardBody(noBody).serialized(), golden.at("no-body"));
}

TEST(BrokerWireFormat, BrokerURLFromServiceBaseURL) {
    // Trailing slashes are dropped, then only a final "/api/v1" is replaced by "/broker/v1";
    // otherwise "/broker/v1" is appended. For example, ".../api/v1/api/v1" keeps the first pair,
    // and "/api/v1x" is not treated as a match.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://ol.example.com/api/v1", "https://ol.example.com/broker/v1"},
        {"https://ol.example.com/api/v1/", "https://ol.example.com/broker/v1"},
        {"http://localhost:8080/api/v1//", "http://localhost:8080/broker/v1"},
        {"https://ol.example.com/api/v1/api/v1", "https://ol.example.com/api/v1/broker/v1"},
        {"https://ol.example.com/svc/api/v1", "https://ol.example.com/svc/broker/v1"},
        // A base whose path does not end in "/api/v1" keeps its path.
        {"https://ol.example.com/", "https://ol.example.com/broker/v1"},
        {"https://ol.example.com/svc", "https://ol.example.com/svc/broker/v1"},
        {"https://ol.example.com/api/v1x", "https://ol.example.com/api/v1x/broker/v1"},
        {"https://api/v1", "https://api/v1/broker/v1"},
        {"", ""},
    };
    for (const auto& [base, broker] : cases) {
        EXPECT_EQ(BrokerClient::brokerURL(base), broker) << base;
    }
}

TEST(BrokerWireFormat, DecodesSuccessEnvelopes) {
    // The envelope's status (404) wins over the HTTP status (200). The non-string X-Count is
    // dropped, the duplicate x-dup keeps its last value, and the unknown "extra" field is ignored.
    const BrokerResponse response = BrokerClient::decodeEnvelope(
        R"({"status":404,"body":"bm9wZQ==","headers":{"Retry-After":"5","X-Count":3,"x-dup":"a","x-dup":"b"},"signature":"s","extra":1})",
        200);
    EXPECT_EQ(response, (BrokerResponse{404, {{"Retry-After", "5"}, {"x-dup", "b"}}, "bm9wZQ==", "s"}));
    // 200.0 is accepted as an integral status, and a non-string signature becomes nullopt instead
    // of failing.
    EXPECT_EQ(BrokerClient::decodeEnvelope(R"({"status":200.0,"body":"","headers":{},"signature":7})", 201),
              (BrokerResponse{200, {}, "", std::nullopt}));

    // Anything that is not a JSON object reports "non-JSON envelope". An object with a missing,
    // null, wrong-typed, fractional or out-of-range field reports "envelope missing fields".
    const std::vector<std::pair<std::string, std::string>> failures = {
        {"", "non-JSON envelope"},
        {"not json", "non-JSON envelope"},
        {"[1]", "non-JSON envelope"},
        {R"("text")", "non-JSON envelope"},
        {R"({"status":200.5,"body":"","headers":{}})", "envelope missing fields"},
        {R"({"status":"200","body":"","headers":{}})", "envelope missing fields"},
        {R"({"status":200,"headers":{}})", "envelope missing fields"},
        {R"({"status":200,"body":null,"headers":{}})", "envelope missing fields"},
        {R"({"status":200,"body":""})", "envelope missing fields"},
        {R"({"status":200,"body":"","headers":[]})", "envelope missing fields"},
        {R"({"status":1e300,"body":"","headers":{}})", "envelope missing fields"},
    };
    for (const auto& [body, message] : failures) {
        try {
            BrokerClient::decodeEnvelope(body, 202);
            ADD_FAILURE() << body;
        } catch (const BrokerError& error) {
            EXPECT_EQ(error.code(), "malformed_response") << body;
            // The error carries the HTTP status passed in (202), not one taken from the body, and
            // it is not transient, so a retry loop gives up on it.
            EXPECT_EQ(error.httpStatus(), 202);
            EXPECT_EQ(error.message(), message) << body;
            EXPECT_FALSE(error.retryAfterS());
            EXPECT_FALSE(error.requestID());
            EXPECT_FALSE(error.isTransient());
        }
    }
}

TEST(BrokerWireFormat, RelayStatusOfBrokerErrors) {
    // A broker status of 400 or more is relayed unchanged (503, 400). Below that the code decides:
    // rate_limited gives 429, upstream_timeout 504, upstream_unreachable and network_error 502,
    // and the other codes listed give 500, so statuses 399 and 200 both become 500.
    const std::vector<std::tuple<std::string, int, int>> cases = {
        {"rate_limited", 0, 429},        {"rate_limited", 503, 503},     {"upstream_timeout", 0, 504},
        {"upstream_unreachable", 0, 502}, {"network_error", 0, 502},      {"forbidden", 0, 500},
        {"whatever", 399, 500},          {"network_error", 400, 400},    {"internal_error", 200, 500},
    };
    for (const auto& [code, status, relayed] : cases) {
        EXPECT_EQ(BrokerClient::relayStatus(BrokerError(code, status, "m")), relayed) << code << " " << status;
    }
}

TEST(BrokerWireFormat, ParsesRetryAfterSeconds) {
    // Only plain ASCII digits are accepted, with surrounding spaces and tabs trimmed; a leading
    // newline is rejected. Values above 600 clamp to 600. A number too big to parse, such as
    // 9223372036854775808, yields nullopt rather than being clamped. Signs, fractions, units and
    // HTTP dates are also rejected.
    const std::vector<std::pair<std::optional<std::string>, std::optional<double>>> cases = {
        {"30", 30.0},
        {"  30\t", 30.0},
        {"\xC2\xA0" "7\xE3\x80\x80", 7.0},
        {"0", 0.0},
        {"600", 600.0},
        {"1200", 600.0},
        {"00012", 12.0},
        {"9223372036854775807", 600.0},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"1.5", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"5s", std::nullopt},
        {"\n5", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // a digit, but not an ASCII one
        {"9223372036854775808", std::nullopt},
        {"12345678901234567890", std::nullopt},
    };
    for (const auto& [value, seconds] : cases) {
        EXPECT_EQ(BrokerClient::parseRetryAfter(value), seconds) << value.value_or("<none>");
    }
}

TEST(BrokerWireFormat, HeaderLookupIgnoresCase) {
    // Stored names keep their original case; only the lookup compares without case, and a missing
    // name gives nullopt.
    const BrokerHeaders headers = {{"Content-Type", "text/plain"}, {"retry-after", "10"}};
    EXPECT_EQ(BrokerClient::headerValue(headers, "Retry-After"), "10");
    EXPECT_EQ(BrokerClient::headerValue(headers, "CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(BrokerClient::headerValue(headers, "Content-Length"), std::nullopt);
}

TEST(BrokerWireFormat, ConcreteRequestFromPlanItem) {
    // Unlike envelope headers, which drop non-string values, plan-item headers keep the name and
    // turn a number or null into an empty string.
    const BrokerConcreteRequest full(parseJSON(
        R"({"url":"https://p.example/x","method":"POST","headers":{"A":"1","B":2,"C":null},"body":"e30=","purpose":"usage","req_sig":"rs"})"));
    EXPECT_EQ(full, BrokerConcreteRequest("https://p.example/x", "POST", {{"A", "1"}, {"B", ""}, {"C", ""}}, "e30=",
                                          "usage", "rs"));

    // A missing method defaults to GET, a non-string body becomes nullopt, and a missing purpose
    // becomes an empty string.
    const BrokerConcreteRequest sparse(parseJSON(R"({"url":"https://p.example/y","headers":{"X-N":5},"body":1})"));
    EXPECT_EQ(sparse, BrokerConcreteRequest("https://p.example/y", "GET", {{"X-N", ""}}, std::nullopt, "", std::nullopt));

    // Every field has the wrong type, so each one falls back to its default. A JSON value that is
    // not an object yields the default request as well.
    const BrokerConcreteRequest wrongKinds(parseJSON(R"({"url":1,"method":null,"headers":[1],"purpose":{},"req_sig":2})"));
    EXPECT_EQ(wrongKinds, BrokerConcreteRequest());
    for (const std::string text : {"null", "[]", "\"https://p.example\"", "3"}) {
        EXPECT_EQ(BrokerConcreteRequest(parseJSON(text)), BrokerConcreteRequest()) << text;
    }
    EXPECT_EQ(BrokerConcreteRequest().method, "GET");
}

TEST(BrokerWireFormat, TargetFromProviderURL) {
    struct Case {
        std::string url;
        BrokerTarget target;
    };
    const std::vector<Case> cases = {
        {"https://API.Example.COM:8443/v1/a%20b?x=1", {"api.example.com:8443", "/v1/a%20b", "GET", "x=1"}},
        {"https://api.example.com/v1/usage?", {"api.example.com", "/v1/usage", "GET", std::nullopt}},
        {"https://api.example.com", {"api.example.com", "/", "GET", std::nullopt}},
        {"https://api.example.com?q=%2F", {"api.example.com", "/", "GET", "q=%2F"}},
        {"http://[2001:DB8::1]:9000/p#frag", {"[2001:db8::1]:9000", "/p", "GET", std::nullopt}},
        {"https://user:pw@api.example.com/x", {"api.example.com", "/x", "GET", std::nullopt}},
        {"/relative/only", {"", "/relative/only", "GET", std::nullopt}},
        {"https://exa mple.com/x", {"", "/", "GET", std::nullopt}},
        {"https://api.example.com/%zz", {"", "/", "GET", std::nullopt}},
        {"", {"", "/", "GET", std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrokerClient::parseBrokerTarget(c.url, "GET"), c.target) << c.url;
    }
    // The method passes through with its case unchanged.
    EXPECT_EQ(BrokerClient::parseBrokerTarget("https://h/", "pAtCh").method, "pAtCh");
}

TEST(BrokerWireFormat, ForwardRequestLaysSignerHeadersOverTheRequest) {
    const BrokerConcreteRequest request("https://p.example/v1?x=1", "POST",
                                        {{"Authorization", "placeholder"}, {"authorization", "kept"}, {"Accept", "a"}},
                                        "e30=", "usage", "rs");
    BrokerTarget seenTarget;
    std::optional<std::string> seenBody;
    // This signer records what it was given and returns fixed headers, so the test can see both
    // sides of the call.
    const SignFunction sign = [&](const BrokerTarget& target, const std::optional<std::string>& body) {
        seenTarget = target;
        seenBody = body;
        return BrokerHeaders{{"Authorization", "Bearer k"}, {"X-Extra", "1"}};
    };
    const ForwardRequest forward = BrokerClient::buildForwardRequest(request, sign, "st");
    // The signer is called with the parsed target and the still-encoded body, so its signature
    // covers exactly what will be forwarded.
    EXPECT_EQ(seenTarget, (BrokerTarget{"p.example", "/v1", "POST", "x=1"}));
    EXPECT_EQ(seenBody, "e30=");
    ForwardRequest expected;
    expected.target = seenTarget;
    // A signer header replaces a request header of exactly the same name in place, keeping its
    // first position. "authorization" in lowercase is a different name, so it stays. Headers the
    // request lacks, such as X-Extra, are appended at the end.
    expected.headers = {{"Authorization", "Bearer k"}, {"authorization", "kept"}, {"Accept", "a"}, {"X-Extra", "1"}};
    expected.body = "e30=";
    expected.signingToken = "st";
    expected.reqSig = "rs";
    EXPECT_EQ(forward, expected);

    // A signer's failure ends the building with its own error.
    const SignFunction ovh = Signers::buildPlanSigner(
        parseJSON(R"({"signed_auth":{"kind":"ovh_v1","server_now":1}})"), "AS:CK", 1);
    // The copy keeps everything but the body, so only the body decoding differs from the
    // successful case above.
    BrokerConcreteRequest undecodable = request;
    undecodable.body = "not base64!";
    EXPECT_THROW(BrokerClient::buildForwardRequest(undecodable, ovh, "st"), Signers::UndecodableBody);
}

TEST(BrokerWireFormat, DecodesErrorReplies) {
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> retryAfter;
        std::string code;
        std::string message;
        std::optional<double> retryAfterS;
        std::optional<std::string> requestID;
    };
    // A recognized body code such as rate_limited or host_not_allowed replaces the status-derived
    // code, while "brewing" only shows in the message. A string message is used as is, even when
    // empty. Otherwise the message is "broker N", plus "(code)" when the body named a recognized
    // one. Non-string fields, non-objects and non-JSON bodies fall back to the status.
    const std::vector<Case> cases = {
        {503, R"({"error":{"code":"brewing"}})", std::nullopt, "service_unavailable", "broker 503 (brewing)", std::nullopt, std::nullopt},
        {503, "", std::nullopt, "service_unavailable", "broker 503", std::nullopt, std::nullopt},
        {418, "{}", std::nullopt, "unexpected_status", "broker 418", std::nullopt, std::nullopt},
        {418, R"({"error":{"code":"rate_limited","message":"slow","request_id":"r1"}})", " 12 ", "rate_limited",
         "slow", 12.0, "r1"},
        {400, R"({"error":{"code":"host_not_allowed"}})", std::nullopt, "host_not_allowed", "broker 400 (host_not_allowed)", std::nullopt, std::nullopt},
        {401, R"({"error":"unauthenticated"})", "soon", "unauthenticated", "broker 401", std::nullopt, std::nullopt},
        {403, "[1,2]", std::nullopt, "forbidden", "broker 403", std::nullopt, std::nullopt},
        {413, "<html>too large</html>", std::nullopt, "payload_too_large", "broker 413", std::nullopt, std::nullopt},
        {429, R"({"error":{"code":7,"message":null,"request_id":9}})", "1200", "rate_limited", "broker 429", 600.0, std::nullopt},
        {502, R"({"error":{}})", std::nullopt, "broker_unreachable", "broker 502", std::nullopt, std::nullopt},
        {504, R"({"error":{"message":""}})", std::nullopt, "broker_timeout", "", std::nullopt, std::nullopt},
        {302, "", std::nullopt, "unexpected_status", "broker 302", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        HTTPResponse response;
        response.statusCode = c.status;
        if (c.retryAfter) {
            // The header is set in lowercase to show it is found whatever its spelling. Its value
            // goes through the same parsing as parseRetryAfter: " 12 " gives 12, "1200" gives 600,
            // and "soon" gives nothing.
            response.headers.set("retry-after", *c.retryAfter);
        }
        const BrokerError error = BrokerClient::decodeErrorReply(c.body, response);
        EXPECT_EQ(error.code(), c.code) << c.body;
        EXPECT_EQ(error.message(), c.message) << c.body;
        EXPECT_EQ(error.httpStatus(), c.status);
        EXPECT_EQ(error.retryAfterS(), c.retryAfterS) << c.body;
        EXPECT_EQ(error.requestID(), c.requestID) << c.body;
    }
}

TEST(BrokerWireFormat, ErrorValuesAndTheirTexts) {
    const BrokerForwardCapError cap(100, 100);
    EXPECT_EQ(cap.code(), "forward_cap_exceeded");
    EXPECT_EQ(cap.httpStatus(), 429);
    EXPECT_EQ(cap.message(), "entry exceeded per-entry broker forward cap (cap=100)");

    // The shown seconds are rounded to the nearest whole number with halves going up: 2.5 shows 3,
    // 0.5 shows 1, and 0.49 shows 0. waitS still returns the exact value.
    const std::vector<std::pair<double, std::string>> waits = {{2.5, "3"}, {0.5, "1"}, {0.49, "0"}, {600, "600"}};
    for (const auto& [wait, shown] : waits) {
        const BrokerRunDeadlineError deadline(wait);
        EXPECT_EQ(deadline.code(), "run_deadline_exceeded");
        EXPECT_EQ(deadline.httpStatus(), 504);
        EXPECT_EQ(deadline.waitS(), wait);
        EXPECT_EQ(deadline.message(), "retry backoff of " + shown + "s would exceed the run budget");
    }

    // These codes mark an error as transient, which the retry loop relies on. The refusal codes
    // below, and the empty code, end a run at once.
    const std::vector<std::string> retryable = {"rate_limited",   "upstream_unreachable", "upstream_timeout",
                                                "worker_pool_exhausted", "internal_error", "network_error",
                                                "broker_unreachable", "service_unavailable", "broker_timeout",
                                                "unexpected_status"};
    for (const std::string& code : retryable) {
        EXPECT_TRUE(BrokerError(code, 0, "m").isTransient()) << code;
    }
    for (const std::string code : {"malformed_response", "invalid_request", "host_not_allowed", "method_not_allowed",
                                   "header_not_allowed", "unauthenticated", "forbidden", "payload_too_large", ""}) {
        EXPECT_FALSE(BrokerError(code, 0, "m").isTransient()) << code;
    }
}

}  // namespace
}  // namespace outlayer
