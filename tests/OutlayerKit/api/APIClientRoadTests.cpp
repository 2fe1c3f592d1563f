// The request road without a network: building requests, the identity check, status validation,
// the mapping of transport failures, and the error values themselves.
#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/net/URLError.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace outlayer {
namespace {

// Answers every request with what `answer` gives, and keeps the requests.
class ScriptedTransport final : public HTTPTransport {
public:
    explicit ScriptedTransport(std::function<HTTPResult(const HTTPRequest&)> answer) : answer_(std::move(answer)) {}
    HTTPResult send(const HTTPRequest& request, std::stop_token) const override {
        {
            std::lock_guard guard(mutex_);
            sent_.push_back(request);
        }
        return answer_(request);
    }
    std::size_t count() const {
        std::lock_guard guard(mutex_);
        return sent_.size();
    }

private:
    std::function<HTTPResult(const HTTPRequest&)> answer_;
    mutable std::mutex mutex_;
    mutable std::vector<HTTPRequest> sent_;
};

HTTPResult answer(int status, HTTPHeaders headers = {{"X-OL-Server", "1"}}, std::string body = "{}") {
    return HTTPResult{std::move(body), HTTPResponse{status, std::move(headers)}};
}

APIClient clientWith(std::function<HTTPResult(const HTTPRequest&)> script,
                     std::string baseURL = "http://localhost:8080/api/v1/") {
    return APIClient(baseURL, "key-123", std::make_shared<ScriptedTransport>(std::move(script)));
}

APIError caughtAPIError(const std::function<void()>& action) {
    try {
        action();
    } catch (const APIError& error) {
        return error;
    }
    ADD_FAILURE() << "no APIError";
    return APIError::vaultRevisionConflict();
}

TEST(APIClientRequests, JoinBaseAndPathAndCarryKeyAndContentHeaders) {
    const APIClient client = clientWith([](const HTTPRequest&) { return answer(200); });
    EXPECT_EQ(client.baseURL(), "http://localhost:8080/api/v1");

    const HTTPRequest get = client.makeRequest("GET", "/me");
    EXPECT_EQ(get.url, "http://localhost:8080/api/v1/me");
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.timeout, std::chrono::seconds(60));
    EXPECT_EQ(get.headers, (HTTPHeaders{{"Authorization", "Bearer key-123"}, {"Accept", "application/json"}}));
    EXPECT_FALSE(get.body.has_value());

    const JSONValue body(JSONObject{{"b", 1}, {"a", JSONValue::Array{true, nullptr}}});
    const HTTPRequest post = client.makeRequest("POST", "/devices", {}, &body);
    EXPECT_EQ(post.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(post.headers.value("Accept"), "application/json");
    EXPECT_EQ(post.body, R"({"b":1,"a":[true,null]})");

    EXPECT_EQ(client.makeRequest("GET", "/dashboard/summary", {{"provider", "p1"}, {"instance_key", "k"}}).url,
              "http://localhost:8080/api/v1/dashboard/summary?provider=p1&instance_key=k");
    EXPECT_EQ(client.makeRequest("GET", "/x?kept=1").url, "http://localhost:8080/api/v1/x?kept=1");
}

TEST(APIClientRequests, URLsThatLeaveTheBaseOriginAreAConfigurationFailure) {
    struct Case {
        std::string baseURL;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"http://localhost:8080/api/v1", "/me with space"},
        {"not a url", "/me"},
        {"localhost:8080/api/v1", "/me"},
        {"", "/me"},
        {"https://service.example", "@evil.example/me"},
        {"https://service.example", ":8443/me"},
        {"https://service.example", ".evil.example/me"},
        {"https://user:hunter2@service.example/api", "/me%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseURL + " + " + c.path);
        auto transport = std::make_shared<ScriptedTransport>([](const HTTPRequest&) { return answer(200); });
        const APIClient client(c.baseURL, "key", transport);
        const APIError error = caughtAPIError([&] { client.send(client.makeRequest("GET", c.path)); });
        EXPECT_EQ(error.errorCase(), APIError::Case::network);
        EXPECT_EQ(error.networkKind(), NetworkFailureKind::configuration);
        EXPECT_EQ(error.message().find("hunter2"), std::string::npos);
        EXPECT_EQ(transport->count(), 0U);
    }
}

TEST(APIClientRequests, NetworkMessagesNameTheBaseURLWithoutUserInformationOrQuery) {
    const auto messageFor = [](const std::string& baseURL) {
        const APIClient client(baseURL, "key",
                               std::make_shared<ScriptedTransport>(
                                   [](const HTTPRequest&) -> HTTPResult { throw URLError(URLError::Code::timedOut); }));
        return caughtAPIError([&] { client.me(); }).message();
    };
    EXPECT_EQ(messageFor("http://localhost:8080/api/v1//"), "Could not reach http://localhost:8080/api/v1");
    EXPECT_EQ(messageFor("https://user:hunter2@service.example/api/v1"), "Could not reach https://service.example/api/v1");
    EXPECT_EQ(messageFor("https://service.example/api/v1?token=abc"), "Could not reach https://service.example/api/v1");
}

TEST(APIClientRequests, TrimmingRemovesEveryTrailingSlashAndNothingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://localhost:8080/api/v1//", "http://localhost:8080/api/v1"},
        {"http://localhost:8080/api/v1", "http://localhost:8080/api/v1"},
        {"///", ""},
        {"/", ""},
        {"", ""},
        {" /a/ ", " /a/ "},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(trimmingTrailingSlashes(text), expected) << text;
    }
}

TEST(APIClientRoad, TheIdentityHeaderDecidesWhetherTheServiceAnswered) {
    struct Case {
        HTTPHeaders headers;
        int status;
        bool attributed;
    };
    const std::vector<Case> cases = {
        {{{"X-OL-Server", "edge-1"}}, 200, true},
        {{{"x-ol-server", ""}}, 200, true},
        {{{"Content-Type", "application/json"}}, 200, false},
        {{}, 404, false},
        {{}, 401, false},
    };
    for (const Case& c : cases) {
        const APIClient client = clientWith([&](const HTTPRequest&) { return answer(c.status, c.headers); });
        if (c.attributed) {
            EXPECT_EQ(client.send(client.makeRequest("GET", "/me")).response.statusCode, c.status);
        } else {
            const APIError error = caughtAPIError([&] { client.vault(); });
            EXPECT_EQ(error, APIError::network("Could not reach http://localhost:8080/api/v1",
                                               NetworkFailureKind::unattributable));
        }
    }
}

TEST(APIClientRoad, ValidateTurnsStatusesIntoErrors) {
    const APIClient client = clientWith([](const HTTPRequest&) { return answer(200); });
    const auto outcome = [&](int status) -> std::optional<APIError> {
        try {
            client.validate("GET", "/providers", HTTPResponse{status, {}});
            return std::nullopt;
        } catch (const APIError& error) {
            return error;
        }
    };
    EXPECT_EQ(outcome(200), std::nullopt);
    EXPECT_EQ(outcome(302), std::nullopt);
    EXPECT_EQ(outcome(399), std::nullopt);
    EXPECT_EQ(outcome(401), APIError::invalidKey("Invalid or expired API key."));
    EXPECT_EQ(outcome(403), APIError::invalidKey("Invalid or expired API key."));
    EXPECT_EQ(outcome(400), APIError::status("GET", "/providers", 400));
    EXPECT_EQ(outcome(500)->errorDescription(), "GET /providers failed (500)");
}

TEST(APIClientRoad, TransportFailuresAreClassifiedAndCancellationStaysCancellation) {
    struct Case {
        std::function<void()> fail;
        std::optional<NetworkFailureKind> expected;  // none: cancellation
    };
    const auto urlError = [](URLError::Code code) { return [code] { throw URLError(code); }; };
    const std::vector<Case> cases = {
        {urlError(URLError::Code::timedOut), NetworkFailureKind::unreachable},
        {urlError(URLError::Code::cannotFindHost), NetworkFailureKind::unreachable},
        {urlError(URLError::Code::badServerResponse), NetworkFailureKind::unreachable},
        {urlError(URLError::Code::secureConnectionFailed), NetworkFailureKind::security},
        {urlError(URLError::Code::serverCertificateHasBadDate), NetworkFailureKind::security},
        {urlError(URLError::Code::serverCertificateUntrusted), NetworkFailureKind::security},
        {urlError(URLError::Code::serverCertificateHasUnknownRoot), NetworkFailureKind::security},
        {urlError(URLError::Code::serverCertificateNotYetValid), NetworkFailureKind::security},
        {urlError(URLError::Code::clientCertificateRejected), NetworkFailureKind::security},
        {urlError(URLError::Code::clientCertificateRequired), NetworkFailureKind::security},
        {urlError(URLError::Code::appTransportSecurityRequiresSecureConnection), NetworkFailureKind::security},
        {urlError(URLError::Code::badURL), NetworkFailureKind::configuration},
        {urlError(URLError::Code::unsupportedURL), NetworkFailureKind::configuration},
        {[] { throw std::runtime_error("anything else"); }, NetworkFailureKind::unreachable},
        {urlError(URLError::Code::cancelled), std::nullopt},
        {[] { throw CancellationError(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        const APIClient client = clientWith([&](const HTTPRequest&) -> HTTPResult {
            c.fail();
            return answer(200);
        });
        if (c.expected) {
            EXPECT_EQ(caughtAPIError([&] { client.me(); }),
                      APIError::network("Could not reach http://localhost:8080/api/v1", *c.expected));
        } else {
            EXPECT_THROW(client.me(), CancellationError);
        }
    }
}

TEST(APIError, DescriptionsEqualityAndRetryRule) {
    EXPECT_EQ(APIError::status("POST", "/fetch-runs", 503).errorDescription(), "POST /fetch-runs failed (503)");
    EXPECT_STREQ(APIError::status("POST", "/fetch-runs", 503).what(), "POST /fetch-runs failed (503)");
    EXPECT_EQ(APIError::vaultRevisionConflict().errorDescription(), "vault was updated elsewhere (revision conflict)");
    EXPECT_EQ(APIError::invalidKey("m").errorDescription(), "m");
    EXPECT_EQ(APIError::network("n", NetworkFailureKind::security).errorDescription(), "n");
    EXPECT_NE(APIError::network("n", NetworkFailureKind::security), APIError::network("n", NetworkFailureKind::unreachable));
    EXPECT_NE(APIError::status("GET", "/a", 500), APIError::status("GET", "/b", 500));
    EXPECT_NE(APIError::invalidKey("m"), APIError::network("m", NetworkFailureKind::unreachable));

    const std::vector<std::pair<int, bool>> statuses = {{408, true}, {429, false}, {500, true}, {501, true},
                                                        {502, true}, {503, true},  {504, true}, {599, true},
                                                        {400, false}, {404, false}, {409, false}, {499, false}};
    for (const auto& [status, retryable] : statuses) {
        EXPECT_EQ(APIError::isRetryable(APIError::status("GET", "/x", status)), retryable) << status;
    }
    for (NetworkFailureKind kind : allNetworkFailureKinds) {
        EXPECT_TRUE(APIError::isRetryable(APIError::network("n", kind)));
    }
    EXPECT_FALSE(APIError::isRetryable(APIError::invalidKey("m")));
    EXPECT_FALSE(APIError::isRetryable(APIError::vaultRevisionConflict()));
    EXPECT_FALSE(APIError::isRetryable(CancellationError()));
    EXPECT_FALSE(APIError::isRetryable(URLError(URLError::Code::timedOut)));
    EXPECT_FALSE(APIError::isRetryable(std::make_exception_ptr(JSONParseError("x"))));
    EXPECT_TRUE(APIError::isRetryable(std::make_exception_ptr(APIError::status("GET", "/x", 502))));
}

TEST(NetworkFailureKind, RawValuesRoundTripExactly) {
    const std::vector<std::string> raw = {"unreachable", "security", "configuration", "unattributable"};
    ASSERT_EQ(allNetworkFailureKinds.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(rawValue(allNetworkFailureKinds[i]), raw[i]);
        EXPECT_EQ(networkFailureKind(raw[i]), allNetworkFailureKinds[i]);
    }
    EXPECT_EQ(networkFailureKind("Security"), std::nullopt);
    EXPECT_EQ(networkFailureKind(""), std::nullopt);
}

}  // namespace
}  // namespace outlayer
