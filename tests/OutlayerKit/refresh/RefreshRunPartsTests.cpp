// The parts of a run that need no service: the contract values, the split of queued entries, the
// entry pool and its deadline, pass-through outcomes and skip records.
#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/refresh/EntryExecution.h"
#include "OutlayerKit/refresh/EntryPool.h"
#include "OutlayerKit/refresh/EntryRecords.h"
#include "OutlayerKit/refresh/QueuedEntries.h"
#include "OutlayerKit/refresh/RefreshFatalError.h"
#include "OutlayerKit/refresh/RefreshOrchestrator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <latch>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace outlayer {
namespace {

using namespace std::chrono_literals;

FetchEntry entry(std::string provider, std::optional<std::string> state = "pending",
                 std::optional<std::string> routing = std::nullopt) {
    FetchEntry e;
    e.providerID = std::move(provider);
    e.state = std::move(state);
    if (routing) {
        e.credential = JSONValue::parse(*routing);
    }
    return e;
}

std::vector<FetchEntry> entries(int count) {
    std::vector<FetchEntry> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(entry("p" + std::to_string(i)));
    }
    return list;
}

EntryOutcome done(const FetchEntry& e) {
    EntryOutcome outcome;
    outcome.providerID = e.providerID;
    outcome.state = "success";
    return outcome;
}

std::vector<std::string> providerIDs(const std::vector<EntryOutcome>& outcomes) {
    std::vector<std::string> ids;
    for (const auto& o : outcomes) {
        ids.push_back(o.providerID);
    }
    return ids;
}

TEST(RefreshFatalError, EqualityByCaseCauseAndStep) {
    const auto cause = FailureCause<APIError>::domain(APIError::status("GET", "/vault", 500));
    const auto other = FailureCause<APIError>::foreign(ForeignError::cancelled());
    const auto vaultCause = FailureCause<VaultError>::domain(VaultError(VaultError::Kind::wrongPassword));
    EXPECT_EQ(RefreshFatalError::apiError(cause, RefreshStep::vault), RefreshFatalError::apiError(cause, RefreshStep::vault));
    EXPECT_NE(RefreshFatalError::apiError(cause, RefreshStep::vault), RefreshFatalError::apiError(cause, RefreshStep::createRun));
    EXPECT_NE(RefreshFatalError::apiError(cause, RefreshStep::vault), RefreshFatalError::apiError(other, RefreshStep::vault));
    EXPECT_EQ(RefreshFatalError::vaultDecryptFailed(vaultCause), RefreshFatalError::vaultDecryptFailed(vaultCause));
    EXPECT_NE(RefreshFatalError::vaultDecryptFailed(vaultCause),
              RefreshFatalError::vaultDecryptFailed(FailureCause<VaultError>::domain(VaultError(VaultError::Kind::malformedBlob))));
    EXPECT_NE(RefreshFatalError::vaultDecryptFailed(vaultCause), RefreshFatalError::apiError(cause, RefreshStep::vault));
    EXPECT_EQ(RefreshFatalError::noVault(), RefreshFatalError::noVault());
    EXPECT_NE(RefreshFatalError::noVault(), RefreshFatalError::deadlineExceeded());
    EXPECT_NE(RefreshFatalError::alreadyRunning(), RefreshFatalError::deadlineExceeded());

    EXPECT_STREQ(RefreshFatalError::apiError(cause, RefreshStep::finalizeRun).what(), "apiError at finalizeRun");
    EXPECT_STREQ(RefreshFatalError::deadlineExceeded().what(), "deadlineExceeded");
}

TEST(RefreshOrchestratorDefaults, SettledStatesAndClock) {
    for (const char* state : {"success", "failed", "rate_limited", "reauth_required", "skipped", "cancelled",
                              "forward_cap_exceeded"}) {
        EXPECT_TRUE(QueuedEntries::settledEntryStates().contains(state)) << state;
    }
    for (const char* state : {"refreshing", "pending", "running", "Success", "succeeded", ""}) {
        EXPECT_FALSE(QueuedEntries::settledEntryStates().contains(state)) << state;
    }
    EXPECT_EQ(RefreshOrchestrator::defaultConcurrency, 5);
    EXPECT_EQ(RefreshOrchestrator::defaultRunBudget, 900.0);
    EXPECT_EQ(RefreshOrchestrator::statusPollInterval, 2.0);
    const double first = RefreshOrchestrator::defaultNow();
    EXPECT_LE(first, RefreshOrchestrator::defaultNow());
}

TEST(RefreshOrchestratorDefaults, SleepEndsAtOnceWhenCancelledOrGivenNothingToWait) {
    std::stop_source stopped;
    stopped.request_stop();
    const auto start = std::chrono::steady_clock::now();
    RefreshOrchestrator::defaultSleep(30.0, stopped.get_token());
    RefreshOrchestrator::defaultSleep(-1.0, {});
    RefreshOrchestrator::defaultSleep(std::numeric_limits<double>::quiet_NaN(), {});
    RefreshOrchestrator::defaultSleep(std::numeric_limits<double>::infinity(), stopped.get_token());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    // A stop request during the sleep wakes it: asked for once the sleeper is on its way in.
    std::stop_source source;
    std::latch sleeping(1);
    std::jthread canceller([&] {
        sleeping.wait();
        source.request_stop();
    });
    const auto sleepStart = std::chrono::steady_clock::now();
    sleeping.count_down();
    RefreshOrchestrator::defaultSleep(30.0, source.get_token());
    EXPECT_LT(std::chrono::steady_clock::now() - sleepStart, 10s);
}

TEST(SplitQueuedEntries, OnlyPendingBrokerQueuedRoutingsAreQueued) {
    const std::vector<FetchEntry> all = {
        entry("queued", "pending", R"({"kind":"broker_queued"})"),
        entry("vault", "pending", R"({"kind":"vault_key"})"),
        entry("queued-no-state", std::nullopt, R"({"kind":"broker_queued","extra":1})"),
        entry("queued-but-skipped", "skipped", R"({"kind":"broker_queued"})"),
        entry("kind-not-text", "pending", R"({"kind":["broker_queued"]})"),
        entry("routing-not-object", "pending", R"("broker_queued")"),
        entry("no-routing", "pending"),
    };
    const auto split = QueuedEntries::split(all);

    std::vector<std::string> queued;
    for (const auto& e : split.queued) {
        queued.push_back(e.providerID);
    }
    std::vector<std::string> rest;
    for (const auto& e : split.rest) {
        rest.push_back(e.providerID);
    }
    EXPECT_EQ(queued, (std::vector<std::string>{"queued", "queued-no-state"}));
    EXPECT_EQ(rest, (std::vector<std::string>{"vault", "queued-but-skipped", "kind-not-text", "routing-not-object", "no-routing"}));
}

// Counts the entries in flight and holds each until `target` are in flight at once, so that a test
// sees how many workers really run side by side. The minute is only there to fail a broken pool
// instead of hanging it.
class InFlight {
public:
    explicit InFlight(int target) : target_(target) {}

    EntryOutcome operator()(const FetchEntry& e) {
        std::unique_lock lock(mutex_);
        ++current_;
        most_ = std::max(most_, current_);
        if (!reached_ && current_ >= target_) {
            reached_ = true;
        }
        changed_.notify_all();
        changed_.wait_for(lock, 1min, [&] { return reached_; });
        --current_;
        return done(e);
    }

    int most() const {
        std::lock_guard guard(mutex_);
        return most_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int target_;
    int current_ = 0;
    int most_ = 0;
    bool reached_ = false;
};

TEST(EntryPool, WorkerCountIsBoundedByEntriesAndConcurrency) {
    struct Case {
        int entryCount;
        std::int64_t concurrency;
        int workers;
    };
    const Case cases[] = {{2, 5, 2}, {6, 3, 3}, {3, 0, 1}, {3, -4, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entryCount) + " entries, concurrency " + std::to_string(c.concurrency));
        InFlight work(c.workers);
        const auto result = EntryPool::runPool(
            entries(c.entryCount), c.concurrency, std::ref(work), 100.0, [] { return 0.0; });
        EXPECT_EQ(work.most(), c.workers);
        EXPECT_EQ(result.outcomes.size(), static_cast<std::size_t>(c.entryCount));
        EXPECT_FALSE(result.stopped);
    }
}

TEST(EntryPool, EntriesAreTakenInListOrderAndStopAtTheDeadline) {
    double clock = 0;
    std::vector<std::string> taken;
    // Each entry moves the clock on by 4 seconds; the deadline is at 10.
    const auto work = [&](const FetchEntry& e) {
        taken.push_back(e.providerID);
        clock += 4;
        return done(e);
    };
    const auto result = EntryPool::runPool(entries(5), 1, work, 10.0, [&] { return clock; });
    EXPECT_EQ(taken, (std::vector<std::string>{"p0", "p1", "p2"}));
    EXPECT_EQ(providerIDs(result.outcomes), taken);
    EXPECT_TRUE(result.stopped);

    // The last entry taken up just before the deadline may finish after it: the pool is not stopped.
    clock = 0;
    taken.clear();
    const auto lastInTime = EntryPool::runPool(entries(3), 1, work, 10.0, [&] { return clock; });
    EXPECT_EQ(lastInTime.outcomes.size(), 3U);
    EXPECT_FALSE(lastInTime.stopped);

    // A deadline already reached: no entry is run.
    int runs = 0;
    const auto none = EntryPool::runPool(entries(3), 5, [&](const FetchEntry& e) { ++runs; return done(e); },
                                                   50.0, [] { return 50.0; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(none.outcomes.empty());
    EXPECT_TRUE(none.stopped);

    // No entries: no workers, no clock reading.
    bool clockRead = false;
    const auto empty = EntryPool::runPool({}, 5, done, 0.0, [&] { clockRead = true; return 1.0; });
    EXPECT_TRUE(empty.outcomes.empty());
    EXPECT_FALSE(empty.stopped);
    EXPECT_FALSE(clockRead);
}

TEST(EntryPool, PoolStateAfterAWorker) {
    EntryPool pool(3);
    EXPECT_EQ(pool.nextIndex(), 0);
    EXPECT_EQ(pool.results(), (std::vector<std::optional<EntryOutcome>>(3)));
    double clock = 0;
    const std::vector<FetchEntry> list = entries(3);
    pool.runWorker(list, [&](const FetchEntry& e) { clock = 11; return done(e); }, 10.0, [&] { return clock; });
    EXPECT_EQ(pool.nextIndex(), 1);
    EXPECT_TRUE(pool.stopped());
    EXPECT_EQ(pool.results()[0], done(list[0]));
    EXPECT_EQ(pool.results()[1], std::nullopt);
    EXPECT_EQ(providerIDs(pool.collectedOutcomes()), (std::vector<std::string>{"p0"}));
}

TEST(EntryPool, AFailingWorkIsRethrown) {
    const auto work = [](const FetchEntry& e) -> EntryOutcome {
        if (e.providerID == "p1") {
            throw std::runtime_error("boom");
        }
        return done(e);
    };
    EXPECT_THROW(EntryPool::runPool(entries(6), 2, work, 100.0, [] { return 0.0; }), std::runtime_error);
}

TEST(EntryPool, AWorkerHoldingAnEntryWhenAnotherFailsTakesNoFurtherOne) {
    // Worker A holds p0 until worker B has failed on p1 and left; then A finishes p0 and stops.
    EntryPool pool(4);
    const std::vector<FetchEntry> list = entries(4);
    std::latch holdingFirst(1);
    std::latch otherFailed(1);
    const auto work = [&](const FetchEntry& e) -> EntryOutcome {
        if (e.providerID == "p0") {
            holdingFirst.count_down();
            otherFailed.wait();
        } else if (e.providerID == "p1") {
            throw std::runtime_error("boom");
        }
        return done(e);
    };
    const auto clock = [] { return 0.0; };
    std::jthread holder([&] { pool.runWorker(list, work, 100.0, clock); });
    holdingFirst.wait();
    EXPECT_THROW(pool.runWorker(list, work, 100.0, clock), std::runtime_error);
    otherFailed.count_down();
    holder.join();
    EXPECT_EQ(pool.nextIndex(), 2);
    EXPECT_EQ(providerIDs(pool.collectedOutcomes()), (std::vector<std::string>{"p0"}));
    EXPECT_FALSE(pool.stopped());
}

TEST(EntryPoolConcurrent, EveryEntryIsTakenExactlyOnceAndResultsKeepTheirPlace) {
    constexpr int count = 300;
    std::vector<std::atomic<int>> runs(count);
    std::atomic<int> clockReads{0};
    const auto work = [&](const FetchEntry& e) {
        runs[std::stoi(e.providerID.substr(1))]++;
        if (e.providerID.back() == '7') {
            std::this_thread::yield();
        }
        return done(e);
    };
    const auto result = EntryPool::runPool(entries(count), 8, work, 1.0, [&] {
        clockReads++;
        return 0.0;
    });
    ASSERT_EQ(result.outcomes.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << i;
        EXPECT_EQ(result.outcomes[i].providerID, "p" + std::to_string(i));
    }
    EXPECT_GE(clockReads.load(), count);
    EXPECT_FALSE(result.stopped);
}

TEST(EntryPoolConcurrent, ADeadlinePassingMidwayStopsEveryWorker) {
    std::atomic<int> started{0};
    const auto work = [&](const FetchEntry& e) {
        started++;
        return done(e);
    };
    // The clock passes the deadline after the 40th reading.
    std::atomic<int> reads{0};
    const auto result = EntryPool::runPool(entries(200), 6, work, 10.0, [&] { return reads++ < 40 ? 0.0 : 20.0; });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(static_cast<int>(result.outcomes.size()), started.load());
    EXPECT_LE(started.load(), 40);
    // The outcomes are a prefix of the list: entries are taken strictly in order.
    for (std::size_t i = 0; i < result.outcomes.size(); ++i) {
        EXPECT_EQ(result.outcomes[i].providerID, "p" + std::to_string(i));
    }
}

TEST(PassThroughOutcome, EntriesThatAreNotRun) {
    struct Case {
        const char* name;
        std::optional<std::string> state;
        std::optional<std::string> errorMessage;
        std::optional<std::string> skipReason;
        std::string expectedState;
        std::optional<std::string> expectedMessage;
    };
    const Case cases[] = {
        {"skipped with a reason", "skipped", std::nullopt, "no_plan", "skipped", "no_plan"},
        {"empty message falls back to the reason", "failed", "", "disabled", "failed", "disabled"},
        {"message wins", "failed", "boom", "disabled", "failed", "boom"},
        {"pending without a plan", "pending", std::nullopt, std::nullopt, "pending", std::nullopt},
        {"no state at all", std::nullopt, std::nullopt, std::nullopt, "skipped", std::nullopt},
        {"empty message and no reason", "skipped", "", std::nullopt, "skipped", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchEntry e = entry("aws", c.state);
        e.instanceKey = "prod";
        e.instanceLabel = "Production";
        e.errorMessage = c.errorMessage;
        e.skipReason = c.skipReason;
        EntryOutcome expected;
        expected.providerID = "aws";
        expected.instanceKey = "prod";
        expected.instanceLabel = "Production";
        expected.state = c.expectedState;
        expected.errorMessage = c.expectedMessage;
        EXPECT_EQ(EntryExecution::passThroughOutcome(e), expected);
    }
}

TEST(PlanRecords, PurposeFirstURLAndSkipRecord) {
    struct Case {
        const char* plan;
        std::string purpose;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {R"({"program":{"purpose":"usage"},"requests":[{"purpose":"other","url":"https://a.example/x"}]})", "usage",
         "https://a.example/x"},
        {R"({"program":{"purpose":""},"requests":[{"purpose":"costs","url":"https://a.example/y"}]})", "costs",
         "https://a.example/y"},
        {R"({"program":"usage","requests":[{"purpose":7,"url":3}]})", "", std::nullopt},
        {R"({"requests":[]})", "", std::nullopt},
        {R"({"requests":{"url":"https://a.example"}})", "", std::nullopt},
        {R"({"requests":["https://a.example"]})", "", std::nullopt},
        {R"(["https://a.example"])", "", std::nullopt},
        {R"({"requests":[{"url":""}]})", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        const std::optional<JSONValue> p = JSONValue::parse(c.plan);
        EXPECT_EQ(EntryRecords::planPurpose(p), c.purpose);
        EXPECT_EQ(EntryRecords::firstRequestURL(p), c.url);
    }
    EXPECT_EQ(EntryRecords::planPurpose(std::nullopt), "");
    EXPECT_EQ(EntryRecords::firstRequestURL(std::nullopt), std::nullopt);

    const std::optional<JSONValue> plan = JSONValue::parse(R"({"requests":[{"url":"https://a.example/u","purpose":"usage"}]})");
    EXPECT_EQ(EntryRecords::skipRecord(plan, "no_credentials", "subscription-only card"),
              BrokerClient::syntheticSkipResponse("https://a.example/u", "usage", "no_credentials", "subscription-only card"));
    EXPECT_EQ(EntryRecords::skipRecord(std::nullopt, "unsupported_plan_kind", "d"),
              BrokerClient::syntheticSkipResponse("synthetic://unsupported_plan_kind", "unsupported_plan_kind",
                                                  "unsupported_plan_kind", "d"));
    const JSONValue record = EntryRecords::skipRecord(std::nullopt, "r", "d");
    EXPECT_EQ(*record.member("status"), JSONValue(204));
    EXPECT_EQ(*record.member("synthetic_reason"), JSONValue("r"));
}

}  // namespace
}  // namespace outlayer
