#include "OutlayerKit/broker/Base64.h"
#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/json/JSONParser.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sstream>

namespace outlayer {
namespace {

// A golden file: one case a line, its name, a space and the expected compact JSON.
std::map<std::string, std::string> goldenLines(const std::string& fixture) {
    std::map<std::string, std::string> lines;
    std::istringstream in(test::readFixture(fixture));
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            lines[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    return lines;
}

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
    const auto golden = goldenLines("broker/records.txt");
    ASSERT_EQ(golden.size(), records.size());
    for (const auto& [name, value] : records) {
        EXPECT_EQ(value.serialized(), golden.at(name)) << name;
    }
}

TEST(BrokerWireFormat, ForwardBodiesMatchGoldenBytes) {
    ForwardRequest full;
    full.target = {"api.example.com:8443", "/v1/a%20b", "POST", "x=1"};
    full.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}};
    full.body = "e30=";
    full.signingToken = "st-1";
    full.reqSig = "rs-1";
    full.isRetry = true;  // never sent

    ForwardRequest emptyParts;
    emptyParts.target = {"h", "/", "GET", std::nullopt};
    emptyParts.body = "";
    emptyParts.signingToken = "";
    emptyParts.reqSig = "";

    ForwardRequest noBody;
    noBody.target = {"[::1]:9000", "/p", "delete", std::nullopt};
    noBody.headers = {{"X", "1"}};
    noBody.signingToken = "st-2";

    const auto golden = goldenLines("broker/forward-bodies.txt");
    EXPECT_EQ(BrokerClient::forwardBody(full).serialized(), golden.at("full"));
    EXPECT_EQ(BrokerClient::forwardBody(emptyParts).serialized(), golden.at("empty-body-and-tokens"));
    EXPECT_EQ(BrokerClient::forwardBody(noBody).serialized(), golden.at("no-body"));
}

TEST(BrokerWireFormat, BrokerURLFromServiceBaseURL) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://ol.example.com/api/v1", "https://ol.example.com/broker/v1"},
        {"https://ol.example.com/api/v1/", "https://ol.example.com/broker/v1"},
        {"https://ol.example.com/", "https://ol.example.com/broker/v1"},
        {"http://localhost:8080/api/v1//", "http://localhost:8080/broker/v1"},
        {"https://ol.example.com/api/v1/api/v1", "https://ol.example.com/api/v1/broker/v1"},
        {"https://ol.example.com/svc", "https://ol.example.com/svc/broker/v1"},
        {"https://ol.example.com/api/v1x", "https://ol.example.com/api/v1x/broker/v1"},
        {"", "/broker/v1"},
    };
    for (const auto& [base, broker] : cases) {
        EXPECT_EQ(BrokerClient::brokerURL(base), broker) << base;
    }
}

TEST(BrokerWireFormat, DecodesSuccessEnvelopes) {
    const BrokerResponse response = BrokerClient::decodeEnvelope(
        R"({"status":404,"body":"bm9wZQ==","headers":{"Retry-After":"5","X-Count":3,"x-dup":"a","x-dup":"b"},"signature":"s","extra":1})",
        200);
    EXPECT_EQ(response, (BrokerResponse{404, {{"Retry-After", "5"}, {"x-dup", "b"}}, "bm9wZQ==", "s"}));
    EXPECT_EQ(BrokerClient::decodeEnvelope(R"({"status":200.0,"body":"","headers":{},"signature":7})", 201),
              (BrokerResponse{200, {}, "", std::nullopt}));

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
            EXPECT_EQ(error.httpStatus(), 202);
            EXPECT_EQ(error.message(), message) << body;
            EXPECT_FALSE(error.retryAfterS());
            EXPECT_FALSE(error.requestID());
            EXPECT_FALSE(error.isTransient());
        }
    }
}

TEST(BrokerWireFormat, RelayStatusOfBrokerErrors) {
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
    const BrokerHeaders headers = {{"Content-Type", "text/plain"}, {"retry-after", "10"}};
    EXPECT_EQ(BrokerClient::headerValue(headers, "Retry-After"), "10");
    EXPECT_EQ(BrokerClient::headerValue(headers, "CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(BrokerClient::headerValue(headers, "Content-Length"), std::nullopt);
}

TEST(BrokerWireFormat, ConcreteRequestFromPlanItem) {
    const BrokerConcreteRequest full(parseJSON(
        R"({"url":"https://p.example/x","method":"POST","headers":{"A":"1","B":2,"C":null},"body":"e30=","purpose":"usage","req_sig":"rs"})"));
    EXPECT_EQ(full, BrokerConcreteRequest("https://p.example/x", "POST", {{"A", "1"}, {"B", ""}, {"C", ""}}, "e30=",
                                          "usage", "rs"));

    const BrokerConcreteRequest sparse(parseJSON(R"({"url":"https://p.example/y","headers":{"X-N":5},"body":1})"));
    EXPECT_EQ(sparse, BrokerConcreteRequest("https://p.example/y", "GET", {{"X-N", ""}}, std::nullopt, "", std::nullopt));

    const BrokerConcreteRequest wrongKinds(parseJSON(R"({"url":1,"method":null,"headers":[1],"purpose":{},"req_sig":2})"));
    EXPECT_EQ(wrongKinds, BrokerConcreteRequest());
    for (const std::string text : {"null", "[]", "\"https://p.example\"", "3"}) {
        EXPECT_EQ(BrokerConcreteRequest(parseJSON(text)), BrokerConcreteRequest()) << text;
    }
    EXPECT_EQ(BrokerConcreteRequest().method, "GET");
}

TEST(BrokerWireFormat, ErrorValuesAndTheirTexts) {
    const BrokerForwardCapError cap(100, 100);
    EXPECT_EQ(cap.code(), "forward_cap_exceeded");
    EXPECT_EQ(cap.httpStatus(), 429);
    EXPECT_EQ(cap.message(), "entry exceeded per-entry broker forward cap (cap=100)");

    const std::vector<std::pair<double, std::string>> waits = {{2.5, "3"}, {0.5, "1"}, {0.49, "0"}, {600, "600"}};
    for (const auto& [wait, shown] : waits) {
        const BrokerRunDeadlineError deadline(wait);
        EXPECT_EQ(deadline.code(), "run_deadline_exceeded");
        EXPECT_EQ(deadline.httpStatus(), 504);
        EXPECT_EQ(deadline.waitS(), wait);
        EXPECT_EQ(deadline.message(), "retry backoff of " + shown + "s would exceed the run budget");
    }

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
