#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/net/URLError.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

namespace outlayer {
namespace {

// Answers every request with `answer`, recording what was sent.
class FakeTransport final : public HTTPTransport {
public:
    explicit FakeTransport(std::function<HTTPResult(const HTTPRequest&)> answer) : answer_(std::move(answer)) {}

    HTTPResult send(const HTTPRequest& request, std::stop_token) const override {
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
        }
        return answer_(request);
    }

    std::vector<HTTPRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::function<HTTPResult(const HTTPRequest&)> answer_;
    mutable std::mutex mutex_;
    mutable std::vector<HTTPRequest> sent_;
};

HTTPResult envelope(int providerStatus) {
    HTTPResult result;
    result.response.statusCode = 200;
    result.body = R"({"status":)" + std::to_string(providerStatus) + R"(,"headers":{},"body":""})";
    return result;
}

ForwardRequest requestFor(std::optional<std::string> token, bool isRetry = false) {
    ForwardRequest request;
    request.target = {"p.example", "/", "GET", std::nullopt};
    request.signingToken = std::move(token);
    request.isRetry = isRetry;
    return request;
}

struct Waits {
    std::mutex mutex;
    std::vector<double> seconds;
    BrokerClient::SleepFunction recorder() {
        return [this](double s, std::stop_token) {
            std::lock_guard lock(mutex);
            seconds.push_back(s);
        };
    }
};

TEST(BrokerClient, SendsOneAuthenticatedPost) {
    const auto transport = std::make_shared<FakeTransport>([](const HTTPRequest&) { return envelope(201); });
    BrokerClient client("https://ol.example/broker/v1//", "ol_key", transport);
    EXPECT_EQ(client.brokerBaseURL(), "https://ol.example/broker/v1");
    ForwardRequest request = requestFor("st");
    request.body = "e30=";
    EXPECT_EQ(client.forward(request).status, 201);

    ASSERT_EQ(transport->sent().size(), 1u);
    const HTTPRequest sent = transport->sent().front();
    EXPECT_EQ(sent.url, "https://ol.example/broker/v1/forward");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.timeout, std::chrono::seconds(60));
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer ol_key");
    EXPECT_EQ(sent.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, BrokerClient::forwardBody(request).serialized());
}

TEST(BrokerClient, FailuresToReachTheBrokerAreNetworkErrors) {
    const auto failing = std::make_shared<FakeTransport>(
        [](const HTTPRequest&) -> HTTPResult { throw URLError(URLError::Code::cannotConnectToHost); });
    BrokerClient client("https://ol.example/broker/v1", "ol_key", failing);
    try {
        client.forward(requestFor("st"));
        ADD_FAILURE();
    } catch (const BrokerError& error) {
        EXPECT_EQ(error.code(), "network_error");
        EXPECT_EQ(error.httpStatus(), 0);
        EXPECT_EQ(error.message(), URLError(URLError::Code::cannotConnectToHost).what());
        EXPECT_TRUE(error.isTransient());
    }
    EXPECT_EQ(client.entryCount("st"), 1) << "counted before sending";

    // A broker URL that is no URL fails before anything is sent.
    const auto unused = std::make_shared<FakeTransport>([](const HTTPRequest&) { return envelope(200); });
    for (const std::string url : {"not a url", "http://exa mple/broker/v1"}) {
        BrokerClient broken(url, "ol_key", unused);
        try {
            broken.forward(requestFor(std::nullopt));
            ADD_FAILURE() << url;
        } catch (const BrokerError& error) {
            EXPECT_EQ(error.code(), "network_error");
            EXPECT_EQ(error.message(), "invalid broker URL");
        }
    }
    EXPECT_TRUE(unused->sent().empty());
}

TEST(BrokerClient, CapCountsFirstTriesPerSigningToken) {
    const auto transport = std::make_shared<FakeTransport>([](const HTTPRequest&) { return envelope(200); });
    for (const int cap : {0, -3}) {
        BrokerClient tight("https://ol.example/broker/v1", "k", transport, cap);
        EXPECT_EQ(tight.forwardCap(), 1);
        tight.forward(requestFor("a"));
        EXPECT_THROW(tight.forward(requestFor("a")), BrokerForwardCapError);
    }

    BrokerClient client("https://ol.example/broker/v1", "k", transport, 3);
    for (int i = 0; i < 3; ++i) {
        client.forward(requestFor("a"));
    }
    const std::size_t sentBefore = transport->sent().size();
    try {
        client.forward(requestFor("a"));
        ADD_FAILURE();
    } catch (const BrokerForwardCapError& error) {
        EXPECT_EQ(error, BrokerForwardCapError(3, 3));
    }
    EXPECT_EQ(transport->sent().size(), sentBefore) << "a capped request is not sent";
    client.forward(requestFor("a", true));
    client.forward(requestFor(std::nullopt));
    client.forward(requestFor(""));
    client.forward(requestFor("b"));
    EXPECT_EQ(client.entryCount(), (std::map<std::string, int>{{"a", 3}, {"b", 1}}));
}

TEST(BrokerClient, RetryTriesAndWaits) {
    struct Case {
        std::string name;
        int retryAttempts;
        std::vector<int> providerStatuses;  // per try; the last repeats
        int returnedStatus;
        std::vector<double> waits;
    };
    const std::vector<Case> cases = {
        {"always 503", 5, {503}, 503, {0.5, 1, 2, 4}},
        {"429 then 200", 5, {429, 200}, 200, {0.5}},
        {"4xx is an answer", 5, {404}, 404, {}},
        {"600 is not a failure", 5, {600}, 600, {}},
        {"single try", 0, {500}, 500, {}},
        {"two tries", 2, {500}, 500, {0.5}},
    };
    for (const Case& c : cases) {
        std::atomic<std::size_t> tries{0};
        const auto transport = std::make_shared<FakeTransport>([&](const HTTPRequest&) {
            const std::size_t i = tries++;
            return envelope(c.providerStatuses[std::min(i, c.providerStatuses.size() - 1)]);
        });
        Waits waits;
        BrokerClient client("https://ol.example/broker/v1", "k", transport, 100, c.retryAttempts, 0.5, 2.0,
                            waits.recorder());
        std::vector<bool> retryFlags;
        const BrokerResponse response = client.forwardWithRetry([&] {
            ForwardRequest request = requestFor("st");
            retryFlags.push_back(request.isRetry);
            return request;
        });
        EXPECT_EQ(response.status, c.returnedStatus) << c.name;
        EXPECT_EQ(waits.seconds, c.waits) << c.name;
        EXPECT_EQ(tries.load(), c.waits.size() + 1) << c.name;
        EXPECT_EQ(client.entryCount("st"), 1) << c.name << ": retries are not counted";
        EXPECT_TRUE(std::none_of(retryFlags.begin(), retryFlags.end(), [](bool f) { return f; }))
            << "makeRequest's requests are marked by the client, not by the maker";
    }
}

TEST(BrokerClient, RetryStopsOnErrorsThatAreNotTransient) {
    struct Case {
        int status;
        std::string body;
        std::string code;
        std::size_t tries;
    };
    const std::vector<Case> cases = {
        {400, R"({"error":{"code":"invalid_request"}})", "invalid_request", 1},
        {200, "not json", "malformed_response", 1},
        {403, R"({"error":{"code":"host_not_allowed"}})", "host_not_allowed", 1},
        {418, "", "unexpected_status", 5},
        {503, "", "service_unavailable", 5},
    };
    for (const Case& c : cases) {
        std::atomic<std::size_t> tries{0};
        const auto transport = std::make_shared<FakeTransport>([&](const HTTPRequest&) {
            ++tries;
            HTTPResult result;
            result.response.statusCode = c.status;
            result.body = c.body;
            return result;
        });
        Waits waits;
        BrokerClient client("https://ol.example/broker/v1", "k", transport, 100, 5, 0.5, 2.0, waits.recorder());
        try {
            client.forwardWithRetry([] { return requestFor("st"); });
            ADD_FAILURE() << c.code;
        } catch (const BrokerError& error) {
            EXPECT_EQ(error.code(), c.code);
        }
        EXPECT_EQ(tries.load(), c.tries) << c.code;
    }
}

TEST(BrokerClient, RetryEndsWithTheMakersOwnError) {
    const auto transport = std::make_shared<FakeTransport>([](const HTTPRequest&) { return envelope(503); });
    Waits waits;
    BrokerClient client("https://ol.example/broker/v1", "k", transport, 100, 5, 0.5, 2.0, waits.recorder());
    int made = 0;
    EXPECT_THROW(client.forwardWithRetry([&] {
        if (++made == 3) {
            throw std::invalid_argument("cannot sign");
        }
        return requestFor("st");
    }),
                 std::invalid_argument);
    EXPECT_EQ(transport->sent().size(), 2u);
    EXPECT_EQ(waits.seconds, (std::vector<double>{0.5, 1}));
}

TEST(BrokerClient, RunBudgetIsAskedBeforeAndAfterEachWait) {
    const auto transport = std::make_shared<FakeTransport>([](const HTTPRequest&) { return envelope(503); });
    {
        Waits waits;
        BrokerClient client("https://ol.example/broker/v1", "k", transport, 100, 5, 2.5, 2.0, waits.recorder());
        std::vector<double> asked;
        try {
            client.forwardWithRetry([] { return requestFor("st"); }, [&](double s) {
                asked.push_back(s);
                return s < 2;
            });
            ADD_FAILURE();
        } catch (const BrokerRunDeadlineError& error) {
            EXPECT_EQ(error.waitS(), 2.5);
            EXPECT_EQ(error.message(), "retry backoff of 3s would exceed the run budget");
        }
        EXPECT_TRUE(waits.seconds.empty()) << "a refused wait is not slept";
        EXPECT_EQ(asked, std::vector<double>{2.5});
    }
    {
        // The budget ran out during the sleep.
        Waits waits;
        BrokerClient client("https://ol.example/broker/v1", "k", transport, 100, 5, 0.5, 2.0, waits.recorder());
        std::vector<double> asked;
        try {
            client.forwardWithRetry([] { return requestFor("st"); }, [&](double s) {
                asked.push_back(s);
                return asked.size() < 4;
            });
            ADD_FAILURE();
        } catch (const BrokerRunDeadlineError& error) {
            EXPECT_EQ(error.waitS(), 1);
        }
        EXPECT_EQ(waits.seconds, (std::vector<double>{0.5, 1}));
        EXPECT_EQ(asked, (std::vector<double>{0.5, 0, 1, 0}));
    }
}

TEST(BrokerClient, CancelledRunStopsRetryingAtOnce) {
    const auto transport = std::make_shared<FakeTransport>([](const HTTPRequest&) { return envelope(503); });
    // The real sleep, with a wait no test could sit out: only the stop token ends it.
    BrokerClient client("https://ol.example/broker/v1", "k", transport, 100, 5, 3600, 2.0);
    std::stop_source stop;
    std::jthread canceller([&] {
        while (transport->sent().empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop.request_stop();
    });
    EXPECT_THROW(client.forwardWithRetry([] { return requestFor("st"); }, {}, stop.get_token()), CancellationError);
    EXPECT_EQ(transport->sent().size(), 1u);

    // A transport failure of a cancelled run is the cancellation, not a network error to retry.
    std::stop_source cancelled;
    cancelled.request_stop();
    const auto failing = std::make_shared<FakeTransport>(
        [](const HTTPRequest&) -> HTTPResult { throw URLError(URLError::Code::cancelled); });
    BrokerClient other("https://ol.example/broker/v1", "k", failing);
    EXPECT_THROW(other.forwardWithRetry([] { return requestFor("st"); }, {}, cancelled.get_token()), CancellationError);
    EXPECT_EQ(failing->sent().size(), 1u);
}

TEST(BrokerClient, DefaultSleepReturnsAtOnceForNothingToWait) {
    std::stop_source stop;
    for (const double s : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        BrokerClient::defaultSleep(s, stop.get_token());
    }
    stop.request_stop();
    BrokerClient::defaultSleep(1e300, stop.get_token());
}

TEST(BrokerClient, ConcurrentWorkersNeverOvershootTheCap) {
    const auto transport = std::make_shared<FakeTransport>([](const HTTPRequest&) { return envelope(200); });
    BrokerClient client("https://ol.example/broker/v1", "k", transport, 250);
    std::atomic<int> sent{0};
    std::atomic<int> refused{0};
    {
        std::vector<std::jthread> workers;
        for (int w = 0; w < 5; ++w) {
            workers.emplace_back([&] {
                for (int i = 0; i < 60; ++i) {
                    try {
                        client.forward(requestFor("entry"));
                        ++sent;
                    } catch (const BrokerForwardCapError& error) {
                        EXPECT_EQ(error, BrokerForwardCapError(250, 250));
                        ++refused;
                    }
                    client.forward(requestFor("entry", true));
                }
            });
        }
    }
    EXPECT_EQ(sent.load(), 250);
    EXPECT_EQ(refused.load(), 50);
    EXPECT_EQ(client.entryCount("entry"), 250);
    EXPECT_EQ(transport->sent().size(), 250u + 300u);
}

}  // namespace
}  // namespace outlayer
