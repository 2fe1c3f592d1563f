// Refreshes end to end against the stand-in: guards, the run's lines and result, failures, and what
// changes while a run is awaited.
#include "RefreshTestSupport.h"

#include "OutlayerKit/refresh/RefreshFatalError.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace outlayer {
namespace {

using namespace test;
using testing::waitUntil;

// Only dashboard loads read the provider list; the run reads the summary itself at its end.
const std::string kLoadRoute = "GET /providers";
// The finalize route is named with the {run} placeholder rather than a run id. Holding it is how
// these tests keep a run waiting just before it finishes.
const std::string kCreateRunRoute = "POST /fetch-runs";
const std::string kFinalizeRoute = "POST /fetch-runs/{run}/finalize";

class AppStateRefresh : public ::testing::Test {
protected:
    // Every test builds on refreshAccount() and stores both secrets first, so a refresh can start.
    AppStateRefresh() : harness(refreshAccount()) { harness.storeSecrets(); }

    // Installs quickVaultOpener on each state this fixture makes. The transport parameter lets a
    // test swap in a failing transport.
    std::unique_ptr<AppState> makeState(std::shared_ptr<const HTTPTransport> transport = std::make_shared<CurlTransport>()) {
        auto state = harness.makeState(std::move(transport));
        detail::useVaultOpener(*state, test::quickVaultOpener());
        return state;
    }

    // Holds the next request on the route and returns its gate, and the tests wait on arrivals()
    // before acting.
    std::shared_ptr<standin::RequestGate> hold(const std::string& route) { return holdNext(harness, route); }

    Harness harness;
};

// Matches a whole line exactly, not a substring.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(AppStateRefresh, AFullRefreshShowsItsLinesRecordsIssuesAndTimesAndReloadsTheDashboard) {
    const auto state = makeState();
    // Collects the status lines the state shows while the refresh runs.
    ShownTexts shown(*state);
    // Counted first, so the check below sees exactly one dashboard load from the run's end.
    const std::size_t loadsBefore = harness.requestCount(kLoadRoute);

    await(state->refresh());

    ASSERT_FALSE(shown.statusLines.empty());
    EXPECT_EQ(shown.statusLines.front(), "Starting refresh…");
    EXPECT_TRUE(contains(shown.statusLines, "openai done")) << ::testing::PrintToString(shown.statusLines);
    EXPECT_TRUE(contains(shown.statusLines, "Production needs attention")) << ::testing::PrintToString(shown.statusLines);
    // The last line shown is the current one, and its time is the unmoved clock.
    EXPECT_EQ(state->currentRefreshStatus(), shown.statusLines.back());
    EXPECT_TRUE(state->currentRefreshStatus().starts_with("Refresh complete")) << state->currentRefreshStatus();
    EXPECT_EQ(state->currentRefreshStatusAt(), harness.clock);

    // Exactly one issue, keyed "aws:prod" in provider:instance form, with failed health.
    ASSERT_EQ(state->runIssues().size(), 1u);
    const RunIssue& issue = state->runIssues().at("aws:prod");
    EXPECT_EQ(issue.health, CardHealth::failed);
    // A full run stamps both the snapshot's lastRunAt and the stored lastRefreshAt with the
    // current clock.
    EXPECT_EQ(state->snapshot().lastRunAt, harness.clock);
    EXPECT_EQ(harness.settings->lastRefreshAt(), harness.clock);
    EXPECT_FALSE(state->isRefreshing());
    EXPECT_FALSE(state->runLevelWarning());
    EXPECT_FALSE(state->lastError());
    EXPECT_EQ(harness.requestCount(kLoadRoute), loadsBefore + 1) << "the run's end reloads the dashboard once";
    // The reloaded snapshot is also what the cache file holds.
    EXPECT_EQ(CacheStore(harness.cacheFolder()).load(), state->snapshot());
}

TEST_F(AppStateRefresh, AOneCardRefreshKeepsOtherCardsIssuesAndTheLastFullRefreshTime) {
    const auto state = makeState();
    // A seeded issue for a card that this run does not include.
    state->setRunIssues({{"aws:prod", RunIssue(CardHealth::reauth, "Reconnect")}});

    ServiceItem item;
    item.providerID = "openai";
    // Only providerID is set, so the run covers the openai card alone.
    await(state->refreshCard(item));

    EXPECT_FALSE(harness.settings->lastRefreshAt()) << "only refreshes of every card are recorded";
    // The snapshot still gets the run time, although the settings do not.
    EXPECT_EQ(state->snapshot().lastRunAt, harness.clock);
    ASSERT_EQ(state->runIssues().count("aws:prod"), 1u);
    // The seeded issue survives with its message unchanged.
    EXPECT_EQ(state->runIssues().at("aws:prod").message, "Reconnect");
    const standin::RecordedRequest created = harness.service->lastRequest(kCreateRunRoute);
    // The run-creation body names openai in quotes and never aws, checked by substring search.
    EXPECT_NE(created.body.find("\"openai\""), std::string::npos);
    EXPECT_EQ(created.body.find("\"aws\""), std::string::npos);
}

// What a refresh that cannot start leaves behind; none of them starts a run or touches isRefreshing.
TEST_F(AppStateRefresh, ARefreshThatCannotStartSaysWhyAndStartsNoRun) {
    // Each field is checked after one refresh. error holds a prefix matched with starts_with, and
    // nullopt means no error is expected at all.
    struct Case {
        const char* name;
        std::function<void(Harness&)> arrange;
        std::optional<std::string> error;
        ConfigState config;
        bool warning;
        SecretPresence apiKey;
        SecretPresence vaultPassword;
    };
    const KeychainFailureKind locked = KeychainFailureKind::lockedScreen;
    const KeychainFailureKind unexpected = KeychainFailureKind::unexpected;
    // The presences change only with a failed read; a missing secret leaves them to the next
    // configuration pass.
    const std::vector<Case> cases = {
        {"no secrets at all",
         [](Harness& h) {
             h.secrets->remove(SecretItem::apiKey);
             h.secrets->remove(SecretItem::vaultPassword);
         },
         "API key not set — add it in Settings.", ConfigState::needsAPIKey(), true, SecretPresence::set(),
         SecretPresence::set()},
        {"no vault password", [](Harness& h) { h.secrets->remove(SecretItem::vaultPassword); },
         "Vault password not set — add it in Settings.", ConfigState::ready(), true, SecretPresence::set(),
         SecretPresence::set()},
        {"key unreadable while the screen is locked",
         [](Harness& h) {
             // With screenLocked set, the unreadable key counts as lockedScreen and raises no
             // run-level warning. The next case, with the same failure and the screen unlocked,
             // gets unexpected and a warning.
             h.screenLocked = true;
             h.secrets->fail(SecretItem::apiKey, -25308);
         },
         std::nullopt, ConfigState::keychainUnavailable(locked), false, SecretPresence::cannotCheck(locked),
         SecretPresence::set()},
        {"key unreadable with the screen unlocked", [](Harness& h) { h.secrets->fail(SecretItem::apiKey, -25308); },
         std::nullopt, ConfigState::keychainUnavailable(unexpected), true, SecretPresence::cannotCheck(unexpected),
         SecretPresence::set()},
        {"vault password unreadable", [](Harness& h) { h.secrets->fail(SecretItem::vaultPassword, -25293); },
         std::nullopt, ConfigState::keychainUnavailable(unexpected), true, SecretPresence::set(),
         SecretPresence::cannotCheck(unexpected)},
        {"base URL rejected", [](Harness& h) { h.settings->setBaseURL("ftp://example.com"); },
         "Base URL rejected: ", ConfigState::ready(), true, SecretPresence::set(), SecretPresence::set()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate Harness per case, so one case's secrets and settings cannot carry into the
        // next. The vault opener is not installed because none of these refreshes starts a run.
        Harness local(refreshAccount());
        local.storeSecrets();
        const auto state = local.makeState();
        ASSERT_EQ(state->configState(), ConfigState::ready());
        c.arrange(local);
        // Must stay at zero, because a refusal never flips isRefreshing.
        QSignalSpy refreshing(state.get(), &AppState::isRefreshingChanged);

        await(state->refresh());

        if (c.error) {
            ASSERT_TRUE(state->lastError());
            // A prefix match, so the base URL case checks only the fixed "Base URL rejected: "
            // start.
            EXPECT_TRUE(state->lastError()->starts_with(*c.error)) << *state->lastError();
        } else {
            EXPECT_FALSE(state->lastError()) << "the keyring notice speaks instead";
        }
        EXPECT_EQ(state->configState(), c.config);
        EXPECT_EQ(state->runLevelWarning(), c.warning);
        EXPECT_EQ(state->apiKeyPresence(), c.apiKey);
        EXPECT_EQ(state->vaultPasswordPresence(), c.vaultPassword);
        EXPECT_EQ(refreshing.count(), 0);
        EXPECT_EQ(state->currentRefreshStatus(), "");
        EXPECT_EQ(local.requestCount(kCreateRunRoute), 0u);
    }
}

TEST_F(AppStateRefresh, ASecondRequestWhileOneRunsIsRefusedWithoutDisturbingIt) {
    const auto state = makeState();
    // Holding finalize keeps the first run in flight close to its end.
    const auto gate = hold(kFinalizeRoute);
    QCoro::Task<> running = state->refresh();
    ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));
    ASSERT_TRUE(state->isRefreshing());
    // Gives the run up to 500 ms to show a line past the first. The result is not checked, since
    // the test only needs whatever line is in place when the second request comes.
    waitUntil([&] { return state->currentRefreshStatus() != "Starting refresh…"; }, std::chrono::milliseconds(500));
    const std::string line = state->currentRefreshStatus();

    await(state->refresh());

    // The refusal shows its own error, yet leaves isRefreshing, the status line and the single
    // created run as they were.
    EXPECT_EQ(state->lastError(), "A refresh is already running.");
    EXPECT_TRUE(state->isRefreshing());
    EXPECT_EQ(state->currentRefreshStatus(), line);
    EXPECT_EQ(harness.requestCount(kCreateRunRoute), 1u);
    gate->open();
    await(std::move(running));
    EXPECT_FALSE(state->isRefreshing());
    EXPECT_TRUE(state->currentRefreshStatus().starts_with("Refresh complete"));
}

TEST_F(AppStateRefresh, TransientFailuresAreReportedOnceAtTheThirdInARowAndASuccessStartsTheCountAgain) {
    const auto state = makeState();
    // Every vault request answers 502, so each run fails in the same way.
    harness.service->setFault("GET /vault", standin::Fault::withStatus(502));
    std::vector<std::size_t> reportsAfterEach;
    for (int run = 0; run < 4; ++run) {
        await(state->refresh());
        reportsAfterEach.push_back(harness.reportsUnder("refreshNow"));
        EXPECT_FALSE(state->isRefreshing());
        EXPECT_TRUE(state->lastError());
        EXPECT_TRUE(state->runLevelWarning());
        EXPECT_EQ(state->currentRefreshStatus(), "");
    }
    // Reports after runs one to four are none, none, one at the third failure in a row, and still
    // one after the fourth.
    EXPECT_EQ(reportsAfterEach, (std::vector<std::size_t>{0, 0, 1, 1}));
    // The count keeps rising to 4, even though no further report is made.
    EXPECT_EQ(state->transientFailures().count, 4);
    EXPECT_EQ(harness.requestCount(kLoadRoute), 0u) << "a failed run does not reload the dashboard";
    EXPECT_FALSE(state->snapshot().lastRunAt);

    // A successful run sets the count back to 0 and lifts the warning.
    harness.service->clearFaults();
    await(state->refresh());
    EXPECT_EQ(state->transientFailures().count, 0);
    EXPECT_FALSE(state->runLevelWarning());

    harness.service->setFault("GET /vault", standin::Fault::withStatus(502));
    // Two more failures bring the count only to 2, so there is no second report.
    for (int run = 0; run < 2; ++run) {
        await(state->refresh());
    }
    EXPECT_EQ(harness.reportsUnder("refreshNow"), 1u) << "two after a success are not yet three in a row";
}

TEST_F(AppStateRefresh, AResultThatComesBackAfterTheKeyWasRemovedIsDroppedAsAWhole) {
    const auto state = makeState();
    const auto gate = hold(kFinalizeRoute);
    QCoro::Task<> running = state->refresh();
    ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));

    // Removing the key returns nullopt while the run waits at finalize.
    EXPECT_EQ(await(state->clearAPIKey()), std::nullopt);
    const std::size_t loads = harness.requestCount(kLoadRoute);
    // Created only now, so it sees only the lines shown after the removal.
    ShownTexts shown(*state);
    gate->open();
    await(std::move(running));

    EXPECT_FALSE(state->isRefreshing());
    EXPECT_FALSE(state->snapshot().lastRunAt);
    EXPECT_TRUE(state->runIssues().empty());
    EXPECT_EQ(state->currentRefreshStatus(), "");
    EXPECT_TRUE(shown.statusLines.empty()) << ::testing::PrintToString(shown.statusLines);
    EXPECT_FALSE(harness.settings->lastRefreshAt());
    EXPECT_TRUE(harness.settings->unservableCards().empty());
    // No dashboard load follows the dropped run.
    EXPECT_EQ(harness.requestCount(kLoadRoute), loads);
    // The snapshot stays empty and no cache file is written, so no part of the result lands.
    EXPECT_EQ(state->snapshot(), DashboardSnapshot{});
    EXPECT_FALSE(std::filesystem::exists(harness.cacheFile()));
}

// Switching to another account while a run of the previous one is awaited: nothing of that run
// lands in the new account.
TEST_F(AppStateRefresh, AResultOfThePreviousAccountIsDroppedAfterAKeyOfAnotherAccountIsSaved) {
    const auto state = makeState();
    // Recorded as the account the run starts under.
    harness.settings->setLastAccountID(std::string("acct_standin"));
    const auto gate = hold(kFinalizeRoute);
    QCoro::Task<> running = state->refresh();
    ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));

    const std::string otherKey = "ol_other_account_key";
    // The service now answers for acct_other and accepts the new key.
    harness.service->account().update([&](standin::AccountData& data) {
        data.accountID = "acct_other";
        data.apiKeys[otherKey] = standin::KeyState::active;
    });
    const std::int64_t generation = state->accountGeneration();
    // Saving a key of another account bumps accountGeneration by exactly one.
    EXPECT_EQ(await(state->saveAPIKey(otherKey)), std::nullopt);
    EXPECT_EQ(state->accountGeneration(), generation + 1);
    // Captured after the switch, and the old run's end must leave it as it is.
    const DashboardSnapshot afterSwitch = state->snapshot();
    ShownTexts shown(*state);
    gate->open();
    await(std::move(running));

    EXPECT_FALSE(state->isRefreshing());
    EXPECT_TRUE(state->runIssues().empty());
    EXPECT_FALSE(harness.settings->lastRefreshAt());
    EXPECT_FALSE(state->snapshot().lastRunAt);
    EXPECT_EQ(state->snapshot(), afterSwitch);
    EXPECT_TRUE(shown.statusLines.empty()) << ::testing::PrintToString(shown.statusLines);
    // The stored account is the new one, set by the save and not overwritten by the old run.
    EXPECT_EQ(harness.settings->lastAccountID(), "acct_other");
}

TEST_F(AppStateRefresh, PushesDuringARunGiveOneLoadAfterTheRunsOwnBeforeTheRefreshEnds) {
    const auto state = makeState();
    const auto gate = hold(kFinalizeRoute);
    QCoro::Task<> running = state->refresh();
    ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));
    // Three pushes, 5 s apart, while the run waits at finalize.
    for (int push = 0; push < 3; ++push) {
        harness.clock += 5s;
        await(state->handlePushReceived(harness.clock));
    }
    // None of the pushes loads during the run. Together they leave one load owed instead, and the
    // last push time is still stored.
    EXPECT_EQ(harness.requestCount(kLoadRoute), 0u);
    EXPECT_TRUE(state->pushCoalescer().syncOwedAfterRun);
    EXPECT_EQ(harness.settings->lastPushReceivedAt(), harness.clock);

    std::optional<std::size_t> loadsWhenDone;
    // Records the load count at the moment isRefreshing turns false, so both loads are shown to
    // happen before the refresh ends.
    QObject::connect(state.get(), &AppState::isRefreshingChanged, state.get(), [&] {
        if (!state->isRefreshing()) {
            loadsWhenDone = harness.requestCount(kLoadRoute);
        }
    });
    gate->open();
    await(std::move(running));

    EXPECT_EQ(loadsWhenDone, 2u) << "the run's own load, then the one owed to the pushes";
    // The owed flag is cleared once the owed load has run.
    EXPECT_FALSE(state->pushCoalescer().syncOwedAfterRun);
}

// The popup's load overtakes the refresh's own and is then stopped by its page, before or after the
// refresh's load comes back: the refresh's figures still reach the screen and the cache file.
TEST_F(AppStateRefresh, ARefreshsFiguresStandWhenAPageLoadThatOvertookItsLoadIsStopped) {
    for (const bool pageStopsFirst : {true, false}) {
        SCOPED_TRACE(pageStopsFirst ? "the page stops before the refresh's load comes back" : "the page stops after it");
        const auto state = makeState();
        // The cache file from the first pass stays on disk, so the added hour makes this pass's
        // fetchedAt differ from anything written earlier.
        harness.clock += std::chrono::hours(1);  // tells the figures of a load that starts from now apart
        const AppState::Time refreshedAt = harness.clock;
        // Holds the next providers request, which is the refresh's own load.
        const auto refreshLoad = hold(kLoadRoute);
        bool refreshEnded = false;
        // Runs the refresh as a detached task and flags its end.
        QCoro::connect(state->refresh(), state.get(), [&] { refreshEnded = true; });
        ASSERT_TRUE(waitUntil([&] { return refreshLoad->arrivals() >= 1; }));

        // The providers request after that one is the page's load.
        const auto pageLoad = hold(kLoadRoute);
        std::stop_source page;
        bool pageEnded = false;
        QCoro::connect(state->syncDisplay(page.get_token()), state.get(), [&] { pageEnded = true; });
        ASSERT_TRUE(waitUntil([&] { return pageLoad->arrivals() >= 1; }));
        // When the page stops first, the refresh's load answers after the overtaking load has
        // already ended. When it stops last, the refresh has already finished.
        if (pageStopsFirst) {
            page.request_stop();
            ASSERT_TRUE(waitUntil([&] { return pageEnded; }));
            refreshLoad->open();
        } else {
            refreshLoad->open();
            ASSERT_TRUE(waitUntil([&] { return refreshEnded; }));
            page.request_stop();
            ASSERT_TRUE(waitUntil([&] { return pageEnded; }));
        }
        ASSERT_TRUE(waitUntil([&] { return refreshEnded; }));
        // A fetchedAt equal to refreshedAt can only come from the refresh's load, because the
        // page's load is still held.
        EXPECT_TRUE(waitUntil([&] { return state->snapshot().fetchedAt == refreshedAt; }))
            << "the refresh's figures were never shown";
        const std::optional<DashboardSnapshot> cached = CacheStore(harness.cacheFolder()).load();
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->fetchedAt, refreshedAt);
        // Releases the page's held request before the next pass.
        pageLoad->open();
    }
}

TEST_F(AppStateRefresh, PushesOutsideARunLoadAtMostOncePerWindow) {
    const auto state = makeState();
    // The first push loads at once.
    await(state->handlePushReceived(harness.clock));
    harness.clock += 1s;
    // A push one second later loads nothing, yet its time is still stored.
    await(state->handlePushReceived(harness.clock));
    EXPECT_EQ(harness.requestCount(kLoadRoute), 1u);
    EXPECT_EQ(harness.settings->lastPushReceivedAt(), harness.clock) << "recorded even when no load follows";
    harness.clock += 3s;
    // Four seconds after the first push and three after the second, a second load follows.
    await(state->handlePushReceived(harness.clock));
    EXPECT_EQ(harness.requestCount(kLoadRoute), 2u);
}

// The events of a run reach the GUI thread each in a task of its own; those of a run that has come
// back, or of an account that was removed, are dropped.
TEST_F(AppStateRefresh, RunEventsSetTheLineUntilTheRunEndsOrTheAccountChanges) {
    const auto state = makeState();
    // Builds an EntryFinished event for one provider with the given outcome state.
    const auto finished = [](const std::string& provider, const std::string& outcomeState) {
        EntryOutcome outcome;
        outcome.providerID = provider;
        outcome.state = outcomeState;
        return RefreshEvent{RefreshEvent::EntryFinished{outcome}};
    };
    // Calls onEvent on a separate thread and joins it, then processEvents runs the task that the
    // event posted to the GUI thread.
    const auto deliver = [&](const detail::RefreshEventProbe& probe, const RefreshEvent& event) {
        std::thread worker([&] { probe.onEvent(event); });
        worker.join();
        QCoreApplication::processEvents();
    };

    detail::RefreshEventProbe probe = detail::refreshEventProbe(*state);
    deliver(probe, finished("openai", "success"));
    EXPECT_EQ(state->currentRefreshStatus(), "openai done");

    // A late event after the result was applied would overwrite the completion line.
    state->setCurrentRefreshStatus("Refresh complete — 1 checked.");
    // endRun marks the probe's run as ended, so a later event from it must not touch the line.
    probe.endRun();
    deliver(probe, finished("mistral", "success"));
    EXPECT_EQ(state->currentRefreshStatus(), "Refresh complete — 1 checked.");

    // A fresh probe, taken for the account as it is now.
    probe = detail::refreshEventProbe(*state);
    // Stores the secrets again so that clearAPIKey has a key to remove.
    harness.storeSecrets();
    EXPECT_EQ(await(state->clearAPIKey()), std::nullopt);
    deliver(probe, finished("openai", "success"));
    // The line is empty afterwards, because the removal cleared it and the late event did not set
    // "openai done".
    EXPECT_EQ(state->currentRefreshStatus(), "");

    // A failed cancel-finalize is logged and reported, and leaves the line alone.
    probe = detail::refreshEventProbe(*state);
    state->setCurrentRefreshStatus("Refreshing openai…");
    // Cleared so that the log count below covers only this event.
    harness.logLines.clear();
    deliver(probe, RefreshEvent{RefreshEvent::CancelFinalizeFailed{
                       FailureCause<APIError>::domain(APIError::status("POST", "/fetch-runs/r/finalize", 500))}});
    // The line stays as set, and the failure goes only to the log and to one report under
    // "finalizeRunCancelled".
    EXPECT_EQ(state->currentRefreshStatus(), "Refreshing openai…");
    EXPECT_EQ(harness.reportsUnder("finalizeRunCancelled"), 1u);
    EXPECT_EQ(harness.linesStartingWith("refresh deadline: could not finalize run as cancelled").size(), 1u);
}

// A transport that fails in a way no layer below expects.
class StrangeTransport final : public HTTPTransport {
public:
    // Throws an int, not a std::exception, on every send.
    HTTPResult send(const HTTPRequest&, std::stop_token) const override { throw 42; }
};

TEST_F(AppStateRefresh, ARunEndingWithAnUnexpectedExceptionStillEndsTheRefresh) {
    const auto state = makeState(std::make_shared<StrangeTransport>());
    // The first refresh still ends, with isRefreshing false, an error and a warning.
    await(state->refresh());
    EXPECT_FALSE(state->isRefreshing());
    EXPECT_TRUE(state->lastError());
    EXPECT_TRUE(state->runLevelWarning());

    // And the next one may start.
    await(state->refresh());
    // The second refresh is not refused as already running, so the first left no run marked in
    // progress.
    EXPECT_NE(state->lastError(), "A refresh is already running.");
}

}  // namespace
}  // namespace outlayer
