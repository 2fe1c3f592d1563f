// BrokerClient against the stand-in service's broker and its simulated providers, over the real
// transport.
#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/Signers.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "standin/StandinBroker.h"
#include "GoldenLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace outlayer {
namespace {

using standin::BrokerFailure;
using standin::ProviderReply;
using standin::SimulatedProviders;

constexpr const char* apiKey = "ol_test_key";
constexpr const char* forwardRoute = "POST /broker/v1/forward";

class BrokerForwarding : public ::testing::Test {
protected:
    // providers_ is declared before service_, so its default initializer has already run when
    // service_ is built from it here. If the two members were reordered, the broker feature would
    // receive a null providers pointer.
    BrokerForwarding() : service_(options(), features(providers_)) {}

    // Two keys are registered, one active and one revoked, so the refusal test can reach both 401
    // for an unknown key and 403 for a revoked one.
    static standin::StandinService::Options options() {
        standin::StandinService::Options options;
        options.account.apiKeys = {{apiKey, standin::KeyState::active}, {"ol_revoked", standin::KeyState::revoked}};
        return options;
    }
    // The only feature installed is the broker, wired to the shared simulated providers that each
    // test scripts through providers_.
    static std::vector<std::unique_ptr<standin::StandinFeature>> features(std::shared_ptr<SimulatedProviders> providers) {
        std::vector<std::unique_ptr<standin::StandinFeature>> list;
        list.push_back(standin::brokerFeature(std::move(providers)));
        return list;
    }

    // A client with the standard configuration whose sleeps are recorded, not slept.
    std::unique_ptr<BrokerClient> client(int cap = BrokerClient::defaultForwardCap, const std::string& key = apiKey) {
        // The broker URL is derived from the service base URL by brokerURL. The sleep callback
        // only appends the requested seconds to waits_, which lets tests assert exact backoff
        // sequences without real delays.
        return std::make_unique<BrokerClient>(BrokerClient::brokerURL(service_.baseURL()), key,
                                              std::make_shared<CurlTransport>(), cap,
                                              BrokerClient::defaultRetryAttempts, BrokerClient::defaultRetryBaseS,
                                              BrokerClient::defaultRetryFactor, [this](double s, std::stop_token) {
                                                  // The lock is needed because the concurrent-workers
                                                  // test calls this callback from five threads at
                                                  // once.
                                                  std::lock_guard lock(waitsMutex_);
                                                  waits_.push_back(s);
                                              });
    }

    // Returns a copy taken under the lock, so assertions never read the vector while a worker is
    // still appending.
    std::vector<double> waits() {
        std::lock_guard lock(waitsMutex_);
        return waits_;
    }

    // Builds a fresh GET forward on each call with a fixed bearer signer. The token names the
    // entry whose forwards the per-entry cap counts; it defaults to "entry-1".
    static BrokerClient::RequestMaker maker(const std::string& url, const std::string& token = "entry-1") {
        return [url, token] {
            return BrokerClient::buildForwardRequest(BrokerConcreteRequest(url, "GET", {}, std::nullopt, "usage", std::nullopt),
                                                     Signers::fixedHeadersSigner({{"Authorization", "Bearer pk"}}), token);
        };
    }

    std::shared_ptr<SimulatedProviders> providers_ = std::make_shared<SimulatedProviders>();
    standin::StandinService service_;
    std::mutex waitsMutex_;
    // Seconds requested by each client's sleep callback, in order, guarded by waitsMutex_.
    std::vector<double> waits_;
};

TEST_F(BrokerForwarding, RelaysTheProviderAnswerAndPostsTheGoldenBody) {
    // The script's host is lowercase while the request URL below says "API.example.com", so the
    // reply only matches if the target host is lowercased.
    providers_->script("api.example.com:8443", "/v1/a%20b",
                       {ProviderReply::withStatus(200, "{\"ok\":true}").header("X-Request-Id", "abc").header("Retry-After", "3")});
    const BrokerConcreteRequest request(parseJSON(
        R"({"url":"https://API.example.com:8443/v1/a%20b?x=1","method":"POST","headers":{"Content-Type":"application/json","Authorization":"placeholder"},"body":"e30=","purpose":"usage","req_sig":"rs-1"})"));
    // The plan signer writes "Bearer k" into the Authorization header in place of the request's
    // "placeholder". This is why the posted bytes equal the wire-format test's "full" body, which
    // carries Authorization "Bearer k".
    const SignFunction sign = Signers::buildPlanSigner(
        parseJSON(R"({"auth_header":"Authorization","auth_scheme":"Bearer"})"), "k", std::nullopt);
    const BrokerResponse response = client()->forward(BrokerClient::buildForwardRequest(request, sign, "st-1"));

    EXPECT_EQ(response, (BrokerResponse{200, {{"Retry-After", "3"}, {"X-Request-Id", "abc"}}, "eyJvayI6dHJ1ZX0=", std::nullopt}));
    const standin::RecordedRequest posted = service_.lastRequest(forwardRoute);
    EXPECT_EQ(posted.body, test::goldenLines("broker/forward-bodies.txt").at("full")) << "the bytes posted to the broker";
    // The broker itself is authenticated with the account API key as a bearer token, separately
    // from the provider Authorization inside the body.
    EXPECT_EQ(posted.headers.value("Authorization"), std::string("Bearer ") + apiKey);
    EXPECT_EQ(posted.headers.value("Content-Type"), "application/json");
}

TEST_F(BrokerForwarding, FiveProviderFailuresBackOffThenReturnTheLastAnswer) {
    // Six replies are scripted but only five tries are made, so the final 200 is never reached and
    // the run ends on the fifth 503.
    providers_->script("p.example", "/usage",
                       {ProviderReply::withStatus(503, "busy 1"), ProviderReply::withStatus(503, "busy 2"),
                        ProviderReply::withStatus(503, "busy 3"), ProviderReply::withStatus(503, "busy 4"),
                        ProviderReply::withStatus(503, "busy 5"), ProviderReply::withStatus(200)});
    const auto broker = client();
    const BrokerResponse response = broker->forwardWithRetry(maker("https://p.example/usage"));
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.body, "YnVzeSA1");
    // Four waits for five tries: the default base of 0.5 s doubles after each failure, giving 0.5,
    // 1, 2 and 4.
    EXPECT_EQ(waits(), (std::vector<double>{0.5, 1, 2, 4}));
    EXPECT_EQ(providers_->callCount("p.example", "/usage"), 5);
    // Five provider calls still count as one forward for the entry, because only first tries count
    // against the cap.
    EXPECT_EQ(broker->entryCount("entry-1"), 1);
}

TEST_F(BrokerForwarding, RetryAfterRaisesTheWait) {
    struct Case {
        std::string name;
        std::vector<standin::ScriptedAnswer> answers;
        std::vector<double> waits;
        int status;
    };
    // These are broker-level failures rather than provider replies. The 429 carries its own
    // Retry-After of 30, which the retry loop honours just like a provider header.
    BrokerFailure rateLimited = BrokerFailure::withStatus(429, "rate_limited");
    rateLimited.retryAfter = "30";
    BrokerFailure unavailable = BrokerFailure::withStatus(503);
    const std::vector<Case> cases = {
        {"provider 429 asks for 10 s", {ProviderReply::withStatus(429).header("Retry-After", "10"), ProviderReply::withStatus(200)}, {10}, 200},
        {"any spelling counts", {ProviderReply::withStatus(500).header("retry-AFTER", "7"), ProviderReply::withStatus(200)}, {7}, 200},
        {"0 leaves the backoff", {ProviderReply::withStatus(503).header("Retry-After", "0"), ProviderReply::withStatus(200)}, {0.5}, 200},
        {"never lowered", {ProviderReply::withStatus(503), ProviderReply::withStatus(503), ProviderReply::withStatus(503).header("Retry-After", "1"), ProviderReply::withStatus(204)}, {0.5, 1, 2}, 204},
        {"capped at 600", {ProviderReply::withStatus(503).header("Retry-After", "86400"), ProviderReply::withStatus(200)}, {600}, 200},
        {"broker rate limit on the second try", {ProviderReply::withStatus(502), rateLimited, ProviderReply::withStatus(200)}, {0.5, 30}, 200},
        {"broker 503 503 200", {unavailable, unavailable, ProviderReply::withStatus(200)}, {0.5, 1}, 200},
    };
    // Each case gets its own path so scripts do not mix, and a new client so backoff restarts at
    // 0.5. waits_ is cleared under the lock before each run. In "never lowered", the third reply's
    // Retry-After of 1 loses to the backoff of 2.
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = "/case" + std::to_string(n++);
        providers_->script("p.example", path, c.answers);
        {
            std::lock_guard lock(waitsMutex_);
            waits_.clear();
        }
        EXPECT_EQ(client()->forwardWithRetry(maker("https://p.example" + path)).status, c.status) << c.name;
        EXPECT_EQ(waits(), c.waits) << c.name;
    }
}

// The budget predicate accepts a wait only when it is at most 1 s. After the third 503 the backoff
// reaches 2, the predicate refuses it, and the run ends with the refused wait inside the error.
TEST_F(BrokerForwarding, BudgetThatCannotAffordTheWaitEndsTheRun) {
    providers_->script("p.example", "/usage", {ProviderReply::withStatus(503)});
    const auto broker = client();
    try {
        broker->forwardWithRetry(maker("https://p.example/usage"), [](double s) { return s <= 1; });
        ADD_FAILURE();
    } catch (const BrokerRunDeadlineError& error) {
        EXPECT_EQ(error.waitS(), 2);
        EXPECT_EQ(error.code(), "run_deadline_exceeded");
        EXPECT_EQ(error.httpStatus(), 504);
    }
    EXPECT_EQ(waits(), (std::vector<double>{0.5, 1}));
    // Three calls were sent, one before each accepted wait and one more before the refused one.
    EXPECT_EQ(providers_->callCount("p.example", "/usage"), 3);
}

TEST_F(BrokerForwarding, BrokerRefusalsAreErrorsWithTheirCodes) {
    // The provider path is scripted to succeed, so each failure below comes from the broker's own
    // checks on key, host or URL.
    providers_->script("p.example", "/usage", {ProviderReply::withStatus(200)});
    struct Case {
        std::string key;
        std::string url;
        std::string code;
        int status;
    };
    const std::vector<Case> cases = {
        {"ol_wrong", "https://p.example/usage", "unauthenticated", 401},
        {"ol_revoked", "https://p.example/usage", "forbidden", 403},
        {apiKey, "https://elsewhere.example/usage", "host_not_allowed", 403},
        {apiKey, "::not a url::", "invalid_request", 400},
    };
    for (const Case& c : cases) {
        try {
            // Each case builds a new client with that case's key. The cap of 100 is far from
            // reached, so it plays no part here.
            client(100, c.key)->forwardWithRetry(maker(c.url));
            ADD_FAILURE() << c.code;
        } catch (const BrokerError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.httpStatus(), c.status);
            EXPECT_TRUE(error.requestID().has_value());
            // what() must not reveal any API key, since every test key starts with "ol_".
            EXPECT_EQ(std::string(error.what()).find("ol_"), std::string::npos) << "no key in the text";
        }
    }
    EXPECT_TRUE(waits().empty()) << "refusals are not retried";

    // A 2xx reply that is no envelope is not retried either.
    service_.setFault(forwardRoute, standin::Fault::withBody("<html>").once());
    // The one-time fault replaces only this call's reply with a 2xx non-JSON body. Decoding it
    // fails as malformed_response, which is not transient, so no retry follows.
    try {
        client()->forwardWithRetry(maker("https://p.example/usage"));
        ADD_FAILURE();
    } catch (const BrokerError& error) {
        EXPECT_EQ(error.code(), "malformed_response");
        EXPECT_EQ(error.message(), "non-JSON envelope");
    }
}

TEST_F(BrokerForwarding, CancellingStopsASlowForward) {
    // The broker holds the forward until the test lets it go; the stop comes once it has arrived.
    providers_->script("p.example", "/slow", {ProviderReply::withStatus(200)});
    // While holding, the broker keeps each forward open until releaseHeld is called.
    service_.setFault(forwardRoute, standin::Fault::holding());
    const auto broker = client();
    std::stop_source stop;
    // The canceller requests stop only after waitForRequests reports that the forward has reached
    // the broker, so the stop interrupts a send already in flight.
    std::jthread canceller([&] {
        if (service_.waitForRequests(forwardRoute)) {
            stop.request_stop();
        }
    });
    EXPECT_THROW(broker->forwardWithRetry(maker("https://p.example/slow"), {}, stop.get_token()), CancellationError);
    // The held request is released only after the throw has been checked, so the service is not
    // left holding it when the fixture is torn down.
    service_.releaseHeld();
    EXPECT_TRUE(waits().empty());
    EXPECT_EQ(service_.requests().size(), 1U) << "no retry after the stop";
}

// Five workers share one client, as in a run: the cap of 100 first tries holds exactly, the
// 101st and later first tries fail without being sent, and retries are never counted.
TEST_F(BrokerForwarding, ConcurrentWorkersShareTheForwardCap) {
    constexpr int workers = 5;
    // 5 workers × 21 calls = 105 first tries against a cap of 100, leaving exactly 5 to be
    // refused.
    constexpr int callsPerWorker = 21;
    for (int w = 0; w < workers; ++w) {
        // Cycling 503 then 200 makes every call that is sent take exactly one retry, whichever
        // worker reaches the path.
        providers_->script("p.example", "/w" + std::to_string(w),
                           {ProviderReply::withStatus(503), ProviderReply::withStatus(200)},
                           SimulatedProviders::Repeat::cycle);
    }
    // All five threads use the same client and the same "entry-shared" token, so they compete for
    // the same cap counter.
    const auto broker = client(100);
    std::atomic<int> answered{0};
    std::atomic<int> capped{0};
    {
        // The jthreads join when this scope ends, so every worker has finished before the counters
        // are read below.
        std::vector<std::jthread> threads;
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                const auto make = maker("https://p.example/w" + std::to_string(w), "entry-shared");
                for (int i = 0; i < callsPerWorker; ++i) {
                    try {
                        EXPECT_EQ(broker->forwardWithRetry(make).status, 200);
                        ++answered;
                    } catch (const BrokerForwardCapError& error) {
                        // The error's two numbers must both be 100 however far past the cap a
                        // given refused call came.
                        EXPECT_EQ(error, BrokerForwardCapError(100, 100));
                        ++capped;
                    }
                }
            });
        }
    }
    EXPECT_EQ(answered.load(), 100);
    EXPECT_EQ(capped.load(), workers * callsPerWorker - 100);
    EXPECT_EQ(broker->entryCount("entry-shared"), 100);
    // 100 answered calls × 2 provider calls each = 200. The 5 refused calls reached no provider.
    EXPECT_EQ(providers_->calls().size(), 200u) << "every answered call took one retry; capped calls sent nothing";
    // One 0.5 s backoff per answered call, from its single retry.
    EXPECT_EQ(waits(), std::vector<double>(100, 0.5));

    // The cap holds per entry: another signing token still forwards.
    EXPECT_EQ(broker->forwardWithRetry(maker("https://p.example/w0", "entry-other")).status, 200);
}

TEST(BrokerUnreachable, RetriedAsANetworkError) {
    std::vector<double> waits;
    // Nothing listens on port 1: every try is refused.
    BrokerClient client(BrokerClient::brokerURL("http://127.0.0.1:1/api/v1"), apiKey, std::make_shared<CurlTransport>(),
                        100, 5, 0.5, 2.0, [&](double s, std::stop_token) { waits.push_back(s); });
    try {
        // The forward is built directly rather than through buildForwardRequest, since it never
        // reaches a broker.
        client.forwardWithRetry([] { return ForwardRequest{{"p.example", "/", "GET", std::nullopt}, {}, {}, "t", {}, false}; });
        ADD_FAILURE();
    } catch (const BrokerError& error) {
        EXPECT_EQ(error.code(), "network_error");
        // Status 0 means no HTTP response was received at all.
        EXPECT_EQ(error.httpStatus(), 0);
    }
    EXPECT_EQ(waits, (std::vector<double>{0.5, 1, 2, 4}));
}

}  // namespace
}  // namespace outlayer
