// The whole error road against the stand-in, finalizeRun's single retry, and concurrent calls.
#include "StandinClient.h"

#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/wire/DecodingError.h"
#include "standin/RawPeer.h"

#include <atomic>
#include <future>
#include <latch>
#include <thread>

namespace outlayer {
namespace {

using standin::Fault;
using standin::StandinService;
using test::StandinClientTest;

// Sends through curl and counts down `answered` once the first answer has come back to the caller.
class AnswerSignal final : public HTTPTransport {
public:
    explicit AnswerSignal(std::latch& answered) : answered_(answered) {}

    HTTPResult send(const HTTPRequest& request, std::stop_token stopToken) const override {
        HTTPResult result = curl_.send(request, stopToken);
        if (!signalled_.exchange(true)) {
            answered_.count_down();
        }
        return result;
    }

private:
    CurlTransport curl_;
    std::latch& answered_;
    mutable std::atomic<bool> signalled_{false};
};

// What a call ended with, as one comparable line.
std::string outcomeOf(const std::function<void()>& call) {
    try {
        call();
        return "ok";
    } catch (const APIError& error) {
        return "APIError " + error.errorDescription() +
               (error.errorCase() == APIError::Case::network ? " [" + std::string(rawValue(error.networkKind())) + "]"
                                                             : "");
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const DecodingError& error) {
        return "DecodingError " + std::string(DecodingError::kindName(error.kind()));
    }
}

class APIClientErrors : public StandinClientTest {
protected:
    std::string unreachable(const std::string& kind) const {
        return "APIError Could not reach " + service_.baseURL() + " [" + kind + "]";
    }
};

TEST_F(APIClientErrors, EveryFailureOnTheRoadBecomesItsError) {
    service_.account().update([](standin::AccountData& data) { data.apiKeys["revoked-key"] = standin::KeyState::revoked; });
    CurlSession::Configuration impatient;
    impatient.requestTimeout = std::chrono::seconds(1);
    const APIClient quickClient(service_.baseURL(), test::standinAPIKey,
                                std::make_shared<CurlTransport>(std::make_shared<CurlSession>(impatient)));
    const standin::RawPeer notHTTP("HELLO THERE\r\n\r\n");
    const APIClient notHTTPClient(notHTTP.rootURL() + "/api/v1", test::standinAPIKey, std::make_shared<CurlTransport>());

    struct Case {
        std::string name;
        std::string route;
        std::optional<Fault> fault;
        std::function<void()> call;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"unknown key", "", std::nullopt, [&] { client("wrong-key").me(); }, "APIError Invalid or expired API key."},
        {"revoked key", "", std::nullopt, [&] { client("revoked-key").providers(); },
         "APIError Invalid or expired API key."},
        {"401 injected", "GET /me", Fault::withStatus(401), [&] { client().me(); }, "APIError Invalid or expired API key."},
        {"403 injected", "GET /me", Fault::withStatus(403), [&] { client().me(); }, "APIError Invalid or expired API key."},
        {"404 on the vault", "GET /vault", Fault::withStatus(404), [&] { EXPECT_FALSE(client().vault()); }, "ok"},
        {"404 on the vault from a stranger", "GET /vault",
         [] { Fault f = Fault::withStatus(404); f.omitIdentityHeader = true; return f; }(), [&] { client().vault(); },
         unreachable("unattributable")},
        {"409 on a vault write", "PUT /vault", Fault::withStatus(409), [&] { client().putVault("x", 3); },
         "APIError vault was updated elsewhere (revision conflict)"},
        {"429", "GET /providers", Fault::withStatus(429), [&] { client().providers(); },
         "APIError GET /providers failed (429)"},
        {"500 on the vault", "GET /vault", Fault::withStatus(500), [&] { client().vault(); },
         "APIError GET /vault failed (500)"},
        {"502", "POST /fetch-runs", Fault::withStatus(502), [&] { client().createFetchRun(std::nullopt); },
         "APIError POST /fetch-runs failed (502)"},
        {"503", "GET /dashboard/summary", Fault::withStatus(503), [&] { client().summary("aws", "prod"); },
         "APIError GET /dashboard/summary failed (503)"},
        {"no identity header", "GET /me", Fault::withoutIdentity(), [&] { client().me(); }, unreachable("unattributable")},
        {"truncated body", "GET /dashboard/breakdown", Fault::truncated(), [&] { client().breakdown(); },
         unreachable("unreachable")},
        {"dropped connection", "GET /providers", Fault::dropped(), [&] { client().providers(); }, unreachable("unreachable")},
        {"not JSON where a type is expected", "GET /me", Fault::withBody("{\"id\":"), [&] { client().me(); },
         "DecodingError dataCorrupted"},
        {"timeout", "GET /me", Fault::holding(), [&] { quickClient.me(); }, unreachable("unreachable")},
        {"an answer that is not HTTP", "", std::nullopt, [&] { notHTTPClient.me(); },
         "APIError Could not reach " + notHTTP.rootURL() + "/api/v1 [unreachable]"},
        {"a body past the cap", "GET /dashboard/breakdown",
         Fault::streaming(CurlSession::defaultMaximumBodyBytes + 1, true), [&] { client().breakdown(); },
         unreachable("unreachable")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.clearFaults();
        if (c.fault) {
            service_.setFault(c.route, *c.fault);
        }
        EXPECT_EQ(outcomeOf(c.call), c.expected);
        service_.releaseHeld();
    }
}

TEST_F(APIClientErrors, NoServiceListeningIsUnreachable) {
    const APIClient stopped = client();
    const std::string expected = unreachable("unreachable");
    service_.stop();
    EXPECT_EQ(outcomeOf([&] { stopped.me(); }), expected);
    const APIClient nowhere("http://no-such-host.invalid/api/v1", "k", std::make_shared<CurlTransport>());
    EXPECT_EQ(outcomeOf([&] { nowhere.me(); }), "APIError Could not reach http://no-such-host.invalid/api/v1 [unreachable]");
}

TEST(APIClientTLS, RefusedCertificatesAreSecurityFailures) {
    const auto& certificates = standin::TestCertificates::shared();
    CurlSession::Configuration trusting;
    trusting.trustedCertificatesPEM = certificates.authority.certificatePEM;
    const auto trustingTransport = std::make_shared<CurlTransport>(std::make_shared<CurlSession>(trusting));
    struct Case {
        const char* name;
        standin::TLSIdentity served;
        std::shared_ptr<CurlTransport> transport;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {"untrusted", certificates.valid, std::make_shared<CurlTransport>(), "[security]"},
        {"expired", certificates.expired, trustingTransport, "[security]"},
        {"trusted", certificates.valid, trustingTransport, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinService::Options options;
        options.account = standin::demoAccount(test::standinAPIKey);
        options.tls = c.served;
        StandinService service(std::move(options));
        const APIClient client(service.baseURL(), test::standinAPIKey, c.transport);
        const std::string outcome = outcomeOf([&] { client.me(); });
        if (c.kind.empty()) {
            EXPECT_EQ(outcome, "ok");
        } else {
            EXPECT_EQ(outcome, "APIError Could not reach " + service.baseURL() + " " + c.kind);
        }
    }
}

TEST_F(APIClientErrors, CancellingTheCallerEndsACallInFlight) {
    service_.setFault("GET /dashboard/summary", Fault::holding());
    std::stop_source stop;
    std::jthread canceller([&] {
        if (service_.waitForRequests("GET /dashboard/summary")) {
            stop.request_stop();
        }
    });
    EXPECT_EQ(outcomeOf([&] { client().summary(std::nullopt, std::nullopt, stop.get_token()); }), "cancelled");
    service_.releaseHeld();
}

TEST_F(APIClientErrors, FinalizeRetriesOnceAndOnlyRetryableFailures) {
    const std::string runID = client().createFetchRun(std::nullopt).runID;
    const std::string route = "POST /fetch-runs/{run}/finalize";
    const auto attempts = [&] {
        int count = 0;
        for (const auto& request : service_.requests()) {
            count += request.route == route;
        }
        return count;
    };
    struct Case {
        std::string name;
        std::vector<Fault> faults;
        std::string expected;
        int attempts;
    };
    const std::string path = "/fetch-runs/" + runID + "/finalize";
    const std::vector<Case> cases = {
        {"503 then 500", {Fault::withStatus(503).once(), Fault::withStatus(500).once()},
         "APIError POST " + path + " failed (500)", 2},
        {"404 is final", {Fault::withStatus(404).once()}, "APIError POST " + path + " failed (404)", 1},
        {"429 is final", {Fault::withStatus(429).once()}, "APIError POST " + path + " failed (429)", 1},
        {"invalid key is final", {Fault::withStatus(401).once()}, "APIError Invalid or expired API key.", 1},
        {"network failure then success", {Fault::dropped().once()}, "ok", 2},
        {"408 then success", {Fault::withStatus(408).once()}, "ok", 2},
        {"first try succeeds", {}, "ok", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.clearFaults();
        service_.clearRequests();
        for (const Fault& fault : c.faults) {
            service_.setFault(route, fault);
        }
        EXPECT_EQ(outcomeOf([&] { client().finalizeRun(runID, false); }), c.expected);
        EXPECT_EQ(attempts(), c.attempts);
    }

    // A cancellation during the wait ends the call without the second attempt. It is asked for once
    // the first attempt's answer is back with the client, which then waits its second.
    service_.clearRequests();
    service_.setFault(route, Fault::withStatus(503).once());
    std::latch answered(1);
    const APIClient signalling(service_.baseURL(), test::standinAPIKey, std::make_shared<AnswerSignal>(answered));
    std::stop_source stop;
    std::jthread canceller([&] {
        answered.wait();
        stop.request_stop();
    });
    EXPECT_EQ(outcomeOf([&] { signalling.finalizeRun(runID, false, stop.get_token()); }), "cancelled");
    EXPECT_EQ(attempts(), 1);
}

TEST_F(APIClientErrors, ConcurrentCallsOnOneClientCombineLikeSequentialOnes) {
    const APIClient shared = client();
    const MtdSummary summary = shared.summary();
    const auto breakdown = shared.breakdown();
    const auto providers = shared.providers();
    const Preferences preferences = shared.preferences();

    std::vector<std::future<bool>> loads;
    for (int i = 0; i < 8; ++i) {
        loads.push_back(std::async(std::launch::async, [&] {
            auto s = std::async(std::launch::async, [&] { return shared.summary(); });
            auto b = std::async(std::launch::async, [&] { return shared.breakdown(); });
            auto p = std::async(std::launch::async, [&] { return shared.providers(); });
            auto f = std::async(std::launch::async, [&] { return shared.preferences(); });
            return s.get() == summary && b.get() == breakdown && p.get() == providers && f.get() == preferences;
        }));
    }
    for (auto& load : loads) {
        EXPECT_TRUE(load.get());
    }
}

}  // namespace
}  // namespace outlayer
