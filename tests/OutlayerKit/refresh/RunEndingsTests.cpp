// How a run ends: vault and creation failures, finalize and its one retry, the run budget, the
// status wait, the summary, failed submissions and cancellation.
#include "RefreshStandin.h"

#include "OutlayerKit/core/CancellationError.h"

#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>

namespace outlayer::test {
namespace {

using namespace std::chrono_literals;
using standin::Fault;
using standin::FetchSetup;
using standin::ProviderCard;

constexpr const char* summaryRoute = "GET /dashboard/summary";

ProviderCard card(std::string provider, std::string_view routing = R"({"kind":"vault_key"})",
                  std::string_view plan = R"({"requests":[]})") {
    ProviderCard c;
    c.providerID = std::move(provider);
    c.displayName = c.providerID;
    FetchSetup setup;
    setup.credential = JSONValue::parse(routing);
    setup.plan = JSONValue::parse(plan);
    c.fetch = std::move(setup);
    return c;
}

ProviderCard queued(std::string provider, std::vector<std::string> states = {}) {
    ProviderCard c = card(std::move(provider), R"({"kind":"broker_queued"})");
    c.fetch->queuedStates = std::move(states);
    return c;
}

Fault answering(std::string body) {
    Fault fault;
    fault.body = std::move(body);
    return fault;
}

// A sleep that moves the manual clock on instead of waiting.
RefreshOrchestrator::Sleep advancing(ManualClock& clock) {
    return [&clock](double seconds, std::stop_token) { clock.advance(seconds); };
}

class RunEndings : public RefreshStandinTest {
protected:
    RunEndings() {
        storeVault(JSONValue::parse(R"({"entries":[{"provider":"keyed","api_key":"sk-keyed"}]})"));
    }

    RefreshResult run(RefreshOrchestrator& orchestrator, EventLog* log = nullptr) {
        return orchestrator.run(refreshVaultPassword, std::nullopt, std::nullopt,
                                log != nullptr ? log->handler() : RefreshOrchestrator::EventHandler{});
    }
};

TEST_F(RunEndings, VaultFailuresEndTheRunBeforeItOpens) {
    const auto apiError = [](APIError error, RefreshStep step) {
        return RefreshFatalError::apiError(FailureCause<APIError>::domain(std::move(error)), step);
    };
    const auto vaultError = [](VaultError::Kind kind) {
        return RefreshFatalError::vaultDecryptFailed(FailureCause<VaultError>::domain(VaultError(kind)));
    };
    const std::string notJSON =
        JWECompact::encrypt(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'j', 's', 'o', 'n'}, refreshVaultPassword, quickParams());
    struct Case {
        const char* name;
        std::function<void()> setUp;
        RefreshFatalError expected;
    };
    const Case cases[] = {
        {"service error reading the vault", [&] { service_->setFault("GET /vault", Fault::withStatus(500)); },
         apiError(APIError::status("GET", "/vault", 500), RefreshStep::vault)},
        {"invalid key", [&] { service_->setFault("GET /vault", Fault::withStatus(401)); },
         apiError(APIError::invalidKey("Invalid or expired API key."), RefreshStep::vault)},
        {"no vault", [&] { service_->account().update([](standin::AccountData& d) { d.vault.reset(); }); },
         RefreshFatalError::noVault()},
        {"vault of null", [&] {
             service_->account().update([](standin::AccountData& d) { d.vault.reset(); d.missingVaultAsNull = true; });
         },
         RefreshFatalError::noVault()},
        {"wrong password", [&] {
             service_->account().update([](standin::AccountData& d) {
                 d.vault->jwe = Vault::encrypt(VaultDocument{JSONObject{}}, "another password", quickParams());
             });
         },
         vaultError(VaultError::Kind::wrongPassword)},
        {"plaintext not JSON", [&] { service_->account().update([&](standin::AccountData& d) { d.vault->jwe = notJSON; }); },
         vaultError(VaultError::Kind::invalidPlaintextJSON)},
        {"malformed blob", [&] { service_->account().update([](standin::AccountData& d) { d.vault->jwe = "a.b"; }); },
         vaultError(VaultError::Kind::malformedBlob)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeVault(JSONObject{{"entries", JSONValue::Array{}}});
        service_->clearFaults();
        service_->clearRequests();
        c.setUp();
        EXPECT_EQ(fatalErrorOf([&] { run(*orchestrator()); }), c.expected);
        EXPECT_EQ(count("POST /fetch-runs"), 0);
    }
}

TEST_F(RunEndings, CreationFailuresAndAnswersWithoutARunID) {
    struct Case {
        const char* name;
        Fault fault;
        FailureCause<APIError> cause;
    };
    const Case cases[] = {
        {"service error", Fault::withStatus(500),
         FailureCause<APIError>::domain(APIError::status("POST", "/fetch-runs", 500))},
        {"not JSON", answering("<html>"), FailureCause<APIError>::foreign(ForeignError::decode("jsonParse", ""))},
        {"JSON of another shape", answering("[1,2]"),
         FailureCause<APIError>::foreign(ForeignError::decode("dataCorrupted", "run_id"))},
        {"object with an empty id", answering(R"({"run_id":"","fetches":[]})"),
         FailureCause<APIError>::foreign(ForeignError::decode("dataCorrupted", "run_id"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->clearRequests();
        service_->setFault("POST /fetch-runs", c.fault.once());
        EXPECT_EQ(fatalErrorOf([&] { run(*orchestrator()); }), RefreshFatalError::apiError(c.cause, RefreshStep::createRun));
        // Never a finalize of a run that does not exist.
        EXPECT_EQ(count(finalizeRoute), 0);
    }
}

TEST_F(RunEndings, FinalizeIsRetriedOnceForARetryableFailure) {
    setCards({card("keyed")});
    service_->setFault(finalizeRoute, Fault::withStatus(503).once());
    const RefreshResult result = run(*orchestrator());
    ASSERT_EQ(result.outcomes.size(), 1U);
    EXPECT_EQ(count(finalizeRoute), 2);
    EXPECT_EQ(count(summaryRoute), 1);

    // Failing again: two attempts in all, never more.
    service_->clearRequests();
    service_->setFault(finalizeRoute, Fault::withStatus(503));
    EXPECT_EQ(fatalErrorOf([&] { run(*orchestrator()); }),
              RefreshFatalError::apiError(FailureCause<APIError>::domain(APIError::status("POST", "/fetch-runs/run_2/finalize", 503)),
                                          RefreshStep::finalizeRun));
    EXPECT_EQ(count(finalizeRoute), 2);
    EXPECT_EQ(count(summaryRoute), 0);

    // Not retryable: one attempt.
    service_->clearFaults();
    service_->clearRequests();
    service_->setFault(finalizeRoute, Fault::withStatus(409));
    EXPECT_EQ(fatalErrorOf([&] { run(*orchestrator()); }),
              RefreshFatalError::apiError(FailureCause<APIError>::domain(APIError::status("POST", "/fetch-runs/run_3/finalize", 409)),
                                          RefreshStep::finalizeRun));
    EXPECT_EQ(count(finalizeRoute), 1);
}

TEST_F(RunEndings, ZeroBudgetFinalizesAsCancelledAndFailsWithDeadlineExceeded) {
    setCards({queued("bedrock"), card("keyed"), card("other")});
    EventLog log;
    ManualClock clock;
    EXPECT_EQ(fatalErrorOf([&] { run(*orchestrator(5, 0.0, clock.clock()), &log); }), RefreshFatalError::deadlineExceeded());
    EXPECT_EQ(eventTexts(log.events()), (std::vector<std::string>{"started bedrock"}));
    EXPECT_EQ(count(responsesRoute), 0);
    ASSERT_EQ(count(finalizeRoute), 1);
    EXPECT_EQ(requestsOf(finalizeRoute)[0].body, R"({"cancelled":true})");
    EXPECT_TRUE(fetchRun("run_1").cancelled);
    EXPECT_EQ(count(statusRoute), 0);
    EXPECT_EQ(count(summaryRoute), 0);

    // A cancel that cannot be finalized is reported once, and the run still fails the same way.
    EventLog failedLog;
    service_->setFault(finalizeRoute, Fault::withStatus(400).once());
    EXPECT_EQ(fatalErrorOf([&] { run(*orchestrator(5, 0.0, clock.clock()), &failedLog); }), RefreshFatalError::deadlineExceeded());
    const std::vector<RefreshEvent> events = failedLog.events();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1], (RefreshEvent{RefreshEvent::CancelFinalizeFailed{FailureCause<APIError>::domain(
                             APIError::status("POST", "/fetch-runs/run_2/finalize", 400))}}));

    // A callback that throws at that report does not change how the run ends.
    service_->setFault(finalizeRoute, Fault::withStatus(400).once());
    const RefreshOrchestrator::EventHandler throwsAtTheReport = [](const RefreshEvent& event) {
        if (std::holds_alternative<RefreshEvent::CancelFinalizeFailed>(event.value)) {
            throw std::runtime_error("the callback failed");
        }
    };
    EXPECT_EQ(fatalErrorOf([&] {
                  orchestrator(5, 0.0, clock.clock())->run(refreshVaultPassword, std::nullopt, std::nullopt,
                                                           throwsAtTheReport);
              }),
              RefreshFatalError::deadlineExceeded());
}

TEST_F(RunEndings, TheBudgetIsMeasuredOnTheInjectedMonotonicClock) {
    // Entries are taken up while the clock is before the deadline, however late the wall clock says it is.
    setCards({card("a"), card("b"), card("c")});
    ManualClock clock;
    auto orchestrator = this->orchestrator(1, 10.0, clock.clock());
    std::atomic<int> started{0};
    const RefreshOrchestrator::EventHandler onEvent = [&](const RefreshEvent& event) {
        if (std::holds_alternative<RefreshEvent::EntryStarted>(event.value) && ++started == 2) {
            clock.advance(10.0);
        }
    };
    EXPECT_EQ(fatalErrorOf([&] { orchestrator->run(refreshVaultPassword, std::nullopt, std::nullopt, onEvent); }),
              RefreshFatalError::deadlineExceeded());
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(count(responsesRoute), 2) << "the entry taken up before the deadline still finishes";

    const auto seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const double before = seconds();
    const double now = RefreshOrchestrator::defaultNow();
    EXPECT_LE(before, now);
    EXPECT_LE(now, seconds());
}

TEST_F(RunEndings, RunsWithoutPoolEntries) {
    // No entries at all: finalized normally, status waited for, no outcomes.
    setRunningStatusReads(1);
    const RefreshResult empty = run(*orchestrator());
    EXPECT_TRUE(empty.outcomes.empty());
    EXPECT_EQ(requestsOf(finalizeRoute).at(0).body, R"({"cancelled":false})");
    EXPECT_EQ(count(statusRoute), 2);

    // Only queued entries: all started before finalizing, finished after; no submission.
    service_->clearRequests();
    setCards({queued("a", {"success"}), queued("b", {"failed"})});
    EventLog log;
    const RefreshResult onlyQueued = run(*orchestrator(5, 0.0), &log);
    EXPECT_EQ(eventTexts(log.events()),
              (std::vector<std::string>{"started a", "started b", "finished a success", "finished b failed"}));
    EXPECT_EQ(onlyQueued.outcomes.size(), 2U);
    EXPECT_EQ(count(responsesRoute), 0);
    EXPECT_EQ(count(statusRoute), 0) << "with a zero budget the status is not waited for";
}

TEST_F(RunEndings, StatusWaitFollowsThisRunUntilTwoSecondsBeforeTheDeadline) {
    setCards({queued("bedrock", {"refreshing"})});
    setRunningStatusReads(1000);
    // The finalize answer names another run; this run's status does not settle within the budget.
    service_->setFault(finalizeRoute,
                       answering(R"({"run_id":"run_other","status":"running","providers":[]})").once());
    ManualClock clock;
    const RefreshResult result = run(*orchestrator(5, 10.0, clock.clock(), advancing(clock)));
    const auto reads = requestsOf(statusRoute);
    ASSERT_EQ(reads.size(), 4U) << "reads at 2, 4, 6 and 8 seconds; none with 2 seconds or less left";
    for (const auto& read : reads) {
        EXPECT_EQ(read.target, "/api/v1/fetch-runs/run_1");
    }
    ASSERT_EQ(result.outcomes.size(), 1U);
    EXPECT_EQ(result.outcomes[0].state, "refreshing");
}

TEST_F(RunEndings, QueuedOutcomesComeFromTheLastStatus) {
    setCards({queued("bedrock", {"refreshing", "refreshing", "rate_limited"}), queued("vertex", {"refreshing"})});
    struct Case {
        const char* name;
        int runningReads;
        std::optional<Fault> statusFault;
        std::vector<std::string> states;
        int reads;
    };
    const Case cases[] = {
        {"settled after the wait", 2, std::nullopt, {"rate_limited", "refreshing"}, 3},
        {"no wait: the finalize answer decides", 0, std::nullopt, {"refreshing", "refreshing"}, 0},
        {"a failed read ends the wait", 5, Fault::withStatus(500).once(), {"refreshing", "refreshing"}, 1},
        {"an undecodable read ends the wait", 5, answering(R"({"status":7})").once(), {"refreshing", "refreshing"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->clearRequests();
        service_->clearFaults();
        setRunningStatusReads(c.runningReads);
        if (c.statusFault) {
            service_->setFault(statusRoute, *c.statusFault);
        }
        const RefreshResult result = run(*orchestrator());
        std::vector<std::string> states;
        for (const auto& o : result.outcomes) {
            states.push_back(o.state);
        }
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(count(statusRoute), c.reads);
    }

    // A card listed twice: the first settled report counts, unsettled ones are passed over.
    service_->clearFaults();
    setRunningStatusReads(0);
    service_->setFault(finalizeRoute, answering(R"({"run_id":"x","status":"succeeded","providers":[
        {"provider_id":"bedrock","instance_key":"","state":"refreshing","events_ingested":1},
        {"provider_id":"bedrock","instance_key":"other","state":"failed"},
        {"provider_id":"bedrock","instance_key":"","state":"success","events_ingested":3,"error_message":"partial"},
        {"provider_id":"bedrock","instance_key":"","state":"failed"},
        {"provider_id":"vertex","instance_key":"","state":"pending"}]})").once());
    const RefreshResult listed = run(*orchestrator());
    ASSERT_EQ(listed.outcomes.size(), 2U);
    EntryOutcome bedrock;
    bedrock.providerID = "bedrock";
    bedrock.state = "success";
    bedrock.eventsIngested = 3;
    bedrock.errorMessage = "partial";
    EXPECT_EQ(listed.outcomes[0], bedrock);
    EXPECT_EQ(listed.outcomes[1].state, "refreshing");
    EXPECT_EQ(listed.outcomes[1].eventsIngested, std::nullopt);
}

TEST_F(RunEndings, AFailedSummaryReadLeavesTheFiguresOut) {
    setCards({card("keyed")});
    service_->setFault(summaryRoute, Fault::withStatus(502));
    const RefreshResult result = run(*orchestrator());
    EXPECT_EQ(result.mtd, std::nullopt);
    EXPECT_EQ(result.outcomes.size(), 1U);
}

TEST_F(RunEndings, FailedSubmissionsAreRecordedExceptForSkips) {
    ProviderCard subscription = card("subscription");
    subscription.fetch->publicConfig = JSONObject{{"subscription_only", "true"}};
    ProviderCard instance = card("keyless");
    instance.instanceKey = "eu";
    setCards({card("keyed"), subscription, instance});
    service_->setFault(responsesRoute, Fault::withStatus(500));

    auto orchestrator = this->orchestrator();
    orchestrator->setSubmitFailures({{"stale", FailureCause<APIError>::foreign(ForeignError::cancelled())}});
    const RefreshResult result = run(*orchestrator);

    const auto cause = [](const std::string& runID) {
        return FailureCause<APIError>::domain(APIError::status("POST", "/fetch-runs/" + runID + "/responses", 500));
    };
    EXPECT_EQ(result.submitFailures, (std::map<std::string, FailureCause<APIError>>{{"keyed", cause("run_1")},
                                                                                    {"keyless:eu", cause("run_1")}}));
    EXPECT_EQ(orchestrator->submitFailures(), result.submitFailures);
    ASSERT_EQ(result.outcomes.size(), 3U);
    EXPECT_EQ(result.outcomes[0].state, "failed");
    EXPECT_EQ(result.outcomes[0].errorMessage, "Couldn't send results to Outlayer " + dash + " try Refresh again.");
    EXPECT_EQ(result.outcomes[0].eventsIngested, std::nullopt);
    EXPECT_EQ(result.outcomes[1].state, "skipped");
    EXPECT_EQ(result.outcomes[1].skipReason, "no_credentials");
    EXPECT_EQ(result.outcomes[1].errorMessage, "subscription-only card " + dash + " no credential to fetch");
    EXPECT_EQ(result.outcomes[2].state, "failed");
    EXPECT_EQ(result.outcomes[2].errorMessage, "no credential configured for 'keyless'");
}

TEST_F(RunEndings, AnEventCallbackThatThrowsEndsTheRunAsCancelled) {
    struct Case {
        const char* name;
        std::vector<ProviderCard> cards;
        std::string throwingAt;
        std::vector<std::string> seen;
        int submissions;
        std::string finalizeBody;
    };
    const Case cases[] = {
        {"a queued entry's start", {queued("bedrock"), card("a")}, "started bedrock", {"started bedrock"}, 0,
         R"({"cancelled":true})"},
        {"an entry's start", {card("a"), card("b"), card("c")}, "started b",
         {"started a", "finished a succeeded", "started b"}, 1, R"({"cancelled":true})"},
        {"an entry's end", {card("a"), card("b"), card("c")}, "finished a succeeded", {"started a", "finished a succeeded"},
         1, R"({"cancelled":true})"},
        {"a queued entry's end, after finalizing", {queued("bedrock"), card("a")}, "finished bedrock success",
         {"started bedrock", "started a", "finished a succeeded", "finished bedrock success"}, 1, R"({"cancelled":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->clearRequests();
        setCards(c.cards);
        std::vector<std::string> seen;
        const RefreshOrchestrator::EventHandler throwing = [&](const RefreshEvent& event) {
            seen.push_back(eventTexts({event}).front());
            if (seen.back() == c.throwingAt) {
                throw std::runtime_error("the callback failed");
            }
        };
        // One worker, so that the entries after the failure are certainly not yet taken up.
        EXPECT_EQ(fatalErrorOf([&] { orchestrator(1)->run(refreshVaultPassword, std::nullopt, std::nullopt, throwing); }),
                  RefreshFatalError::apiError(FailureCause<APIError>::foreign(ForeignError::other("std.exception#0")),
                                              RefreshStep::finalizeRun));
        EXPECT_EQ(seen, c.seen) << "no event is reported after the callback failed";
        EXPECT_EQ(count(responsesRoute), c.submissions);
        const auto finalizes = requestsOf(finalizeRoute);
        ASSERT_EQ(finalizes.size(), 1U);
        EXPECT_EQ(finalizes[0].body, c.finalizeBody);
        EXPECT_EQ(count(summaryRoute), 0);
    }
}

TEST_F(RunEndings, CancellationEndsEveryWaitPromptly) {
    // Already cancelled: the first call fails as cancelled.
    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_EQ(fatalErrorOf([&] {
                  orchestrator()->run(refreshVaultPassword, std::nullopt, std::nullopt, {}, cancelled.get_token());
              }),
              RefreshFatalError::apiError(FailureCause<APIError>::foreign(ForeignError::cancelled()), RefreshStep::vault));

    // Cancelled once the run is in its status wait, asleep in the real sleep for far longer than any
    // test runs: the wait ends at once and so does the run. Had the wait gone on, the next status
    // would have settled the entry.
    setCards({queued("bedrock", {"refreshing", "success"})});
    setRunningStatusReads(1000);
    std::stop_source stop;
    std::latch waiting(1);
    const RefreshOrchestrator::Sleep longSleep = [&](double, std::stop_token token) {
        if (!waiting.try_wait()) {
            waiting.count_down();
        }
        RefreshOrchestrator::defaultSleep(3600.0, std::move(token));
    };
    std::jthread canceller([&] {
        waiting.wait();
        stop.request_stop();
    });
    const RefreshResult result = orchestrator(5, RefreshOrchestrator::defaultRunBudget, RefreshOrchestrator::defaultNow,
                                              longSleep)
                                     ->run(refreshVaultPassword, std::nullopt, std::nullopt, {}, stop.get_token());
    EXPECT_EQ(count(statusRoute), 0) << "the read after the wait fails as cancelled";
    EXPECT_EQ(result.mtd, std::nullopt);
    ASSERT_EQ(result.outcomes.size(), 1U);
    EXPECT_EQ(result.outcomes[0].state, "refreshing");
}

}  // namespace
}  // namespace outlayer::test
