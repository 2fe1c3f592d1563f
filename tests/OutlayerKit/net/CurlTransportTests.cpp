#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/net/URLError.h"
#include "standin/RawPeer.h"
#include "standin/StandinService.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace outlayer {

// Failures name their code in test output.
void PrintTo(URLError::Code code, std::ostream* os) { *os << URLError::describe(code); }

namespace {

using standin::Fault;
using standin::StandinService;

constexpr const char* apiKey = "test-key";

StandinService::Options standinOptions() {
    StandinService::Options options;
    options.account = standin::demoAccount(apiKey);
    return options;
}

HTTPRequest get(const std::string& url) {
    HTTPRequest request;
    request.url = url;
    request.headers.set("Authorization", std::string("Bearer ") + apiKey);
    return request;
}

URLError::Code failureCode(const HTTPTransport& transport, const HTTPRequest& request) {
    try {
        transport.send(request, {});
    } catch (const URLError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no URLError for " << request.url;
    return URLError::Code::unknown;
}

std::shared_ptr<CurlSession> sessionTrusting(const std::string& pem,
                                             std::chrono::milliseconds idle = std::chrono::seconds(60)) {
    CurlSession::Configuration configuration;
    configuration.trustedCertificatesPEM = pem;
    configuration.requestTimeout = idle;
    return std::make_shared<CurlSession>(configuration);
}

// Redirects for the tests below: within the origin, to another origin (the same server named
// "localhost" instead of 127.0.0.1), and in a circle.
class RedirectFeature final : public standin::StandinFeature {
public:
    explicit RedirectFeature(int* port) : port_(port) {}
    void install(standin::StandinRouter& router, const std::string&) override {
        const auto redirect = [](int status, std::function<std::string()> location) {
            return [status, location](const standin::Call&, standin::StandinAccount&) {
                standin::Reply reply = standin::Reply::empty(status);
                reply.headers.set("Location", location());
                return reply;
            };
        };
        router.route("GET", "/hop/same", "GET /hop/same", redirect(302, [] { return "/api/v1/me"; }), standin::Access::open);
        router.route("POST", "/hop/see-other", "POST /hop/see-other", redirect(303, [] { return "/api/v1/me"; }),
                     standin::Access::open);
        router.route("POST", "/hop/keep", "POST /hop/keep", redirect(307, [] { return "/hop/landing"; }),
                     standin::Access::open);
        router.route("POST", "/hop/landing", "POST /hop/landing",
                     [](const standin::Call& call, standin::StandinAccount&) {
                         return standin::Reply::json(JSONObject{{"echo", call.request.body}});
                     });
        router.route("GET", "/hop/elsewhere", "GET /hop/elsewhere",
                     redirect(302, [this] { return "http://localhost:" + std::to_string(*port_) + "/api/v1/me"; }),
                     standin::Access::open);
        router.route("GET", "/hop/insecure", "GET /hop/insecure",
                     redirect(301, [this] { return "https://127.0.0.1:" + std::to_string(*port_) + "/api/v1/me"; }),
                     standin::Access::open);
        router.route("GET", "/hop/circle", "GET /hop/circle", redirect(302, [] { return "/hop/circle"; }),
                     standin::Access::open);
    }

private:
    int* port_;
};

class CurlTransportTest : public ::testing::Test {
protected:
    CurlTransportTest() {
        std::vector<std::unique_ptr<standin::StandinFeature>> extra;
        extra.push_back(std::make_unique<RedirectFeature>(&port_));
        service_ = std::make_unique<StandinService>(standinOptions(), std::move(extra));
        port_ = service_->port();
    }

    std::string url(const std::string& path) const { return service_->rootURL() + path; }

    int port_ = 0;
    std::unique_ptr<StandinService> service_;
    CurlTransport transport_;
};

TEST_F(CurlTransportTest, EveryHTTPStatusIsASuccessfulSend) {
    service_->setFault("GET /providers", Fault::withStatus(500).once());
    const HTTPResult failed = transport_.send(get(url("/api/v1/providers")), {});
    EXPECT_EQ(failed.response.statusCode, 500);
    EXPECT_EQ(failed.body, R"({"error":{"code":"injected"}})");

    const HTTPResult missing = transport_.send(get(url("/api/v1/nothing-here")), {});
    EXPECT_EQ(missing.response.statusCode, 404);
    EXPECT_EQ(missing.response.headers.value("x-ol-server"), "outlayer-standin");

    HTTPRequest post = get(url("/api/v1/devices"));
    post.method = "POST";
    post.headers.set("Content-Type", "application/json");
    post.body = R"({"token":"t","bundle_id":"b","environment":"e"})";
    const HTTPResult empty = transport_.send(post, {});
    EXPECT_EQ(empty.response.statusCode, 204);
    EXPECT_EQ(empty.body, "");
}

TEST_F(CurlTransportTest, SendsExactlyTheRequestsMethodHeadersAndBody) {
    HTTPRequest put = get(url("/api/v1/vault"));
    put.method = "PUT";
    put.headers.set("Content-Type", "application/json");
    put.headers.set("X-OL-Device", "token");
    put.body = R"({"jwe":"x","expected_revision":3})";
    EXPECT_EQ(transport_.send(put, {}).response.statusCode, 200);
    const auto recorded = service_->lastRequest("PUT /vault");
    EXPECT_EQ(recorded.method, "PUT");
    EXPECT_EQ(recorded.target, "/api/v1/vault");
    EXPECT_EQ(recorded.body, *put.body);
    EXPECT_EQ(recorded.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(recorded.headers.value("X-OL-Device"), "token");
    EXPECT_FALSE(recorded.headers.contains("Expect"));

    HTTPRequest bare = get(url("/api/v1/fetch-runs/r1/finalize"));
    bare.method = "POST";
    transport_.send(bare, {});
    const auto bareRecorded = service_->lastRequest("POST /fetch-runs/{run}/finalize");
    EXPECT_EQ(bareRecorded.body, "");
    EXPECT_FALSE(bareRecorded.headers.contains("Content-Type"));

    HTTPRequest remove = get(url("/api/v1/devices/t%2F1"));
    remove.method = "DELETE";
    transport_.send(remove, {});
    EXPECT_EQ(service_->lastRequest("DELETE /devices/{token}").target, "/api/v1/devices/t%2F1");
}

TEST_F(CurlTransportTest, RefusesWhatIsNotAnHTTPRequestBeforeSendingAnything) {
    struct Case {
        std::string url;
        std::string headerValue;
        URLError::Code expected;
    };
    const std::vector<Case> cases = {
        {"file:///etc/hostname", "", URLError::Code::unsupportedURL},
        {"ftp://127.0.0.1/", "", URLError::Code::unsupportedURL},
        {"http://", "", URLError::Code::badURL},
        {"not a url", "", URLError::Code::badURL},
        {"/api/v1/me", "", URLError::Code::badURL},
        {url("/api/v1/me"), "a\r\nX-Injected: 1", URLError::Code::badURL},
        {url("/api/v1/me"), std::string("a\0b", 3), URLError::Code::badURL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HTTPRequest request = get(c.url);
        request.headers.set("X-Extra", c.headerValue);
        EXPECT_EQ(failureCode(transport_, request), c.expected);
    }
    EXPECT_TRUE(service_->requests().empty());
}

TEST_F(CurlTransportTest, TransportFailuresCarryTheirURLErrorCode) {
    CurlSession::Configuration quick;
    quick.requestTimeout = std::chrono::seconds(1);
    const CurlTransport impatient(std::make_shared<CurlSession>(quick));
    // The answer never comes while the client waits: its own one-second limit is what ends it.
    service_->setFault("GET /me", Fault::holding().once());
    EXPECT_EQ(failureCode(impatient, get(url("/api/v1/me"))), URLError::Code::timedOut);
    service_->releaseHeld();

    service_->setFault("GET /providers", Fault::dropped());
    EXPECT_EQ(failureCode(transport_, get(url("/api/v1/providers"))), URLError::Code::networkConnectionLost);
    service_->setFault("GET /dashboard/breakdown", Fault::truncated());
    EXPECT_EQ(failureCode(transport_, get(url("/api/v1/dashboard/breakdown"))), URLError::Code::networkConnectionLost);

    EXPECT_EQ(failureCode(transport_, get("http://no-such-host.invalid/api/v1/me")), URLError::Code::cannotFindHost);

    const std::string refused = url("/api/v1/me");
    service_->stop();
    EXPECT_EQ(failureCode(transport_, get(refused)), URLError::Code::cannotConnectToHost);

    // A peer that is reached but does not speak HTTP: the answer is bad, the URL was fine.
    const standin::RawPeer notHTTP("HELLO THERE\r\n\r\n");
    EXPECT_EQ(failureCode(transport_, get(notHTTP.rootURL() + "/api/v1/me")), URLError::Code::badServerResponse);
}

TEST_F(CurlTransportTest, BodiesLongerThanTheCapEndTheTransfer) {
    struct Case {
        const char* name;
        std::size_t cap;
        std::size_t bytes;
        bool declareLength;
        bool fits;
    };
    constexpr std::size_t standard = CurlSession::defaultMaximumBodyBytes;
    const std::vector<Case> cases = {
        {"at a small cap, chunked", 1000, 1000, false, true},
        {"one past a small cap, chunked", 1000, 1001, false, false},
        {"at a small cap, declared", 1000, 1000, true, true},
        {"one past a small cap, declared", 1000, 1001, true, false},
        {"far past the standard cap, chunked", standard, 4 * standard, false, false},
        {"past the standard cap, declared", standard, standard + 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurlSession::Configuration configuration;
        configuration.maximumBodyBytes = c.cap;
        const CurlTransport capped(std::make_shared<CurlSession>(configuration));
        service_->clearFaults();
        service_->setFault("GET /me", Fault::streaming(c.bytes, c.declareLength));
        if (c.fits) {
            EXPECT_EQ(capped.send(get(url("/api/v1/me")), {}).body.size(), c.bytes);
        } else {
            EXPECT_EQ(failureCode(capped, get(url("/api/v1/me"))), URLError::Code::dataLengthExceedsMaximum);
        }
    }
    EXPECT_EQ(CurlSession::shared()->configuration().maximumBodyBytes, standard);
    EXPECT_EQ(standard, 32u * 1024 * 1024);
}

TEST(CurlTransportTLS, CertificatesAreAlwaysVerified) {
    const auto& certificates = standin::TestCertificates::shared();
    struct Case {
        const char* name;
        standin::TLSIdentity served;
        bool trustTestAuthority;
        std::optional<URLError::Code> expected;
    };
    const std::vector<Case> cases = {
        {"trusted", certificates.valid, true, std::nullopt},
        {"unknown authority", certificates.valid, false, URLError::Code::serverCertificateUntrusted},
        {"self-signed", certificates.selfSigned, true, URLError::Code::serverCertificateUntrusted},
        {"expired", certificates.expired, true, URLError::Code::serverCertificateHasBadDate},
        {"not yet valid", certificates.notYetValid, true, URLError::Code::serverCertificateNotYetValid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinService::Options options = standinOptions();
        options.tls = c.served;
        StandinService service(std::move(options));
        const CurlTransport transport(c.trustTestAuthority ? sessionTrusting(certificates.authority.certificatePEM)
                                                           : std::make_shared<CurlSession>());
        const HTTPRequest request = get(service.baseURL() + "/me");
        if (c.expected) {
            EXPECT_EQ(failureCode(transport, request), *c.expected);
            EXPECT_TRUE(service.requests().empty());
        } else {
            EXPECT_EQ(transport.send(request, {}).response.statusCode, 200);
        }
    }
}

TEST_F(CurlTransportTest, StopTokenEndsARequestInFlightPromptly) {
    // Stopped once the request has reached the service, whose answer never comes: only the stop
    // can end the call before the transport's own minute.
    service_->setFault("GET /me", Fault::holding());
    std::stop_source stop;
    std::jthread canceller([&] {
        if (service_->waitForRequests("GET /me")) {
            stop.request_stop();
        }
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(transport_.send(get(url("/api/v1/me")), stop.get_token()), CancellationError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
    service_->releaseHeld();

    // The session goes on serving after an abandoned transfer.
    service_->clearFaults();
    EXPECT_EQ(transport_.send(get(url("/api/v1/me")), {}).response.statusCode, 200);

    std::stop_source already;
    already.request_stop();
    service_->clearRequests();
    EXPECT_THROW(transport_.send(get(url("/api/v1/me")), already.get_token()), CancellationError);
    EXPECT_TRUE(service_->requests().empty());
}

TEST_F(CurlTransportTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
    const HTTPResult followed = transport_.send(get(url("/hop/same")), {});
    EXPECT_EQ(followed.response.statusCode, 200);
    EXPECT_EQ(service_->lastRequest("GET /me").headers.value("Authorization"), std::string("Bearer ") + apiKey);

    HTTPRequest post = get(url("/hop/see-other"));
    post.method = "POST";
    post.headers.set("Content-Type", "application/json");
    post.body = "{}";
    EXPECT_EQ(transport_.send(post, {}).response.statusCode, 200);
    const auto afterSeeOther = service_->lastRequest("GET /me");
    EXPECT_EQ(afterSeeOther.body, "");
    EXPECT_FALSE(afterSeeOther.headers.contains("Content-Type"));

    post.url = url("/hop/keep");
    EXPECT_EQ(transport_.send(post, {}).body, R"({"echo":"{}"})");

    service_->clearRequests();
    for (const char* path : {"/hop/elsewhere", "/hop/insecure"}) {
        const HTTPResult refused = transport_.send(get(url(path)), {});
        EXPECT_EQ(refused.response.statusCode, path == std::string("/hop/elsewhere") ? 302 : 301) << path;
    }
    EXPECT_EQ(service_->requests().size(), 2U) << "the other origin was never asked";

    EXPECT_EQ(failureCode(transport_, get(url("/hop/circle"))), URLError::Code::httpTooManyRedirects);
}

TEST(CurlTransportSession, TransportsWithoutASessionShareTheProcessWideOne) {
    const CurlTransport first;
    const CurlTransport second;
    EXPECT_EQ(first.session(), second.session());
    EXPECT_EQ(first.session(), CurlSession::shared());
    const auto own = std::make_shared<CurlSession>();
    EXPECT_EQ(CurlTransport(own).session(), own);
    EXPECT_EQ(CurlSession::shared()->configuration().requestTimeout, std::chrono::seconds(60));
    EXPECT_EQ(CurlSession::shared()->configuration().resourceTimeout, std::chrono::seconds(120));
}

TEST_F(CurlTransportTest, ConcurrentRequestsOnOneTransportAllComplete) {
    constexpr int threads = 12;
    constexpr int perThread = 8;
    std::vector<std::future<int>> results;
    for (int t = 0; t < threads; ++t) {
        results.push_back(std::async(std::launch::async, [&, t] {
            int ok = 0;
            for (int i = 0; i < perThread; ++i) {
                std::stop_source stop;
                if ((t + i) % 5 == 0) {
                    stop.request_stop();
                }
                try {
                    ok += transport_.send(get(url("/api/v1/providers")), stop.get_token()).response.statusCode == 200;
                } catch (const CancellationError&) {
                }
            }
            return ok;
        }));
    }
    int total = 0;
    for (auto& result : results) {
        total += result.get();
    }
    EXPECT_EQ(total, static_cast<int>(service_->requests().size()));
    EXPECT_GT(total, threads * perThread / 2);
}

}  // namespace
}  // namespace outlayer
