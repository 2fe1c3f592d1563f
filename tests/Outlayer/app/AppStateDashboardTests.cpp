// Dashboard loads and per-card summaries against the stand-in service.
#include "AppStateTestSupport.h"

#include "OutlayerKit/json/JSONParser.h"
#include "support/BusyFileWriter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using namespace test;

// Routes are named as the method, a space and then the path, which is the form setFault and
// lastRequest take. A dashboard load sends all four, and the preferences request is the only one
// whose failure is not treated as a failed load.
const std::string kSummaryRoute = "GET /dashboard/summary";
const std::string kBreakdownRoute = "GET /dashboard/breakdown";
const std::string kProvidersRoute = "GET /providers";
const std::string kPreferencesRoute = "GET /account/preferences";

// Changes what the stand-in answers for one card's spend.
void setSpend(standin::StandinService& service, const std::string& provider, double amount) {
    // Runs the edit through account().update, so the service answers with the new figure on its
    // next request. Only the first line of each matching card changes. A provider with no card
    // changes nothing, and .at(0) throws std::out_of_range for a matching card with no lines.
    service.account().update([&](standin::AccountData& data) {
        for (standin::ProviderCard& card : data.providers) {
            if (card.providerID == provider) {
                card.lines.at(0).amount = amount;
            }
        }
    });
}

// Reads the published month-to-date total in USD. It is 52.5 in the harness's account, which is
// openai's 12.5 plus aws prod's 40, as the card summaries below report. It returns -1 when there
// is no summary, and .at("USD") throws when the summary has no USD entry.
double mtdUSD(const AppState& state) {
    const std::optional<MtdSummary>& summary = state.snapshot().summary;
    return summary ? summary->mtd.at("USD") : -1;
}

// Builds a new CacheStore on the harness's folder, so the check reads what is on disk rather than
// anything the state holds in memory.
std::optional<DashboardSnapshot> cachedOnDisk(const Harness& harness) {
    return CacheStore(harness.cacheFolder()).load();
}

class AppStateDashboard : public ::testing::Test {
protected:
    // Stores the secrets before every test, so makeState starts with a client and configState() is
    // ready, as the case tests assert after the same call.
    AppStateDashboard() { harness.storeSecrets(); }

    Harness harness;
};

TEST_F(AppStateDashboard, ALoadPublishesTheFourAnswersReconcilesIssuesWritesTheCacheAndClearsTheError) {
    const auto state = harness.makeState();
    // An issue of a card the service no longer lists goes; one of a listed card stays.
    state->setRunIssues({{"gone", RunIssue(CardHealth::failed, "Last refresh failed — try Refresh again.")},
                         {"openai", RunIssue(CardHealth::failed, "Last refresh failed — try Refresh again.")}});
    state->setLastError("Something went wrong. Try again.");
    // Taken before the load. The clock moves only when a test moves it, so fetchedAt and
    // lastSyncAt must both equal this value.
    const AppState::Time start = harness.clock;
    QSignalSpy snapshotSpy(state.get(), &AppState::snapshotChanged);

    await(state->syncDisplay());

    const DashboardSnapshot& snapshot = state->snapshot();
    EXPECT_DOUBLE_EQ(mtdUSD(*state), 52.5);
    EXPECT_EQ(snapshot.breakdown.size(), 2u);
    ASSERT_EQ(snapshot.providers.size(), 2u);
    ASSERT_TRUE(snapshot.preferences);
    EXPECT_EQ(snapshot.preferences->primaryCurrency, "EUR");
    EXPECT_EQ(snapshot.fetchedAt, start);
    EXPECT_FALSE(snapshot.lastRunAt) << "a load never writes the run time";
    EXPECT_EQ(state->configState(), ConfigState::ready());
    EXPECT_FALSE(state->lastError());
    EXPECT_EQ(state->runIssues().count("gone"), 0u);
    EXPECT_EQ(state->runIssues().count("openai"), 1u);
    EXPECT_EQ(state->pushCoalescer().lastSyncAt, start);
    // Checks for at least one emission rather than exactly one, because publishing may notify more
    // than once.
    EXPECT_GE(snapshotSpy.count(), 1);
    EXPECT_EQ(cachedOnDisk(harness), snapshot);
    EXPECT_TRUE(harness.reports.events.empty());

    // The same answers again: the snapshot's in-place update notifies all the same, the error does not.
    QSignalSpy errorSpy(state.get(), &AppState::lastErrorChanged);
    // The count is taken here so that only the second load's notifications are compared.
    // lastErrorChanged stays silent because the error is already unset.
    const int before = snapshotSpy.count();
    await(state->syncDisplay());
    EXPECT_GT(snapshotSpy.count(), before);
    EXPECT_EQ(errorSpy.count(), 0);
}

TEST_F(AppStateDashboard, FetchedAtIsTheStartOfTheLoadNotTheArrivalOfItsAnswers) {
    const auto state = harness.makeState();
    auto gate = std::make_shared<standin::RequestGate>();
    // The providers request is held once, so the load's other requests answer at once while this
    // one waits for the gate.
    harness.service->setFault(kProvidersRoute, standin::Fault::heldBy(gate).once());
    const AppState::Time start = harness.clock;

    auto load = state->syncDisplay();
    // Moving the clock only after the request has arrived puts the 42 seconds between the load's
    // start and its answers, not before the start.
    ASSERT_TRUE(testing::waitUntil([&] { return gate->arrivals() == 1; }));
    harness.clock += 42s;
    gate->open();
    await(std::move(load));

    // fetchedAt stays at start, while the coalescer's lastSyncAt is taken when the load ends and
    // so is start plus 42s.
    EXPECT_EQ(state->snapshot().fetchedAt, start);
    EXPECT_EQ(state->pushCoalescer().lastSyncAt, start + 42s) << "the sync is noted when it ends";
}

// Each case on a fresh installation of its own.
TEST(AppStateDashboardCases, TheFirstFailureInRequestOrderDecidesTheTextAndNothingIsApplied) {
    // The statuses show the mapping. 401 and 403 give the key text, and 500 and 502 give the
    // service text. Of two failing routes, the earlier one in summary, breakdown, providers order
    // wins.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> faults;
        std::string text;
    };
    const std::string invalidKey = "Invalid or expired API key.";
    const std::string serviceTrouble = "Something went wrong talking to Outlayer. Try again shortly.";
    const std::vector<Case> cases = {
        {"summary before providers", {{kSummaryRoute, 500}, {kProvidersRoute, 403}}, serviceTrouble},
        {"summary before breakdown", {{kSummaryRoute, 403}, {kBreakdownRoute, 500}}, invalidKey},
        {"breakdown before providers", {{kBreakdownRoute, 401}, {kProvidersRoute, 500}}, invalidKey},
        {"providers alone", {{kProvidersRoute, 502}}, serviceTrouble},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Harness per case, because faults and spend edits stay on the service.
        Harness harness;
        harness.storeSecrets();
        const auto state = harness.makeState();
        await(state->syncDisplay());
        const DashboardSnapshot shown = state->snapshot();
        // Setting openai to 99 makes the second load's figures differ from shown, so any partial
        // publish would break the equality below.
        setSpend(*harness.service, "openai", 99);
        for (const auto& [route, status] : c.faults) {
            harness.service->setFault(route, standin::Fault::withStatus(status));
        }
        // An hour later would also change fetchedAt if anything were published.
        harness.clock += 1h;

        await(state->syncDisplay());
        EXPECT_EQ(state->lastError(), c.text);
        EXPECT_EQ(state->snapshot(), shown);
        EXPECT_EQ(cachedOnDisk(harness), shown);
        EXPECT_EQ(state->configState(), ConfigState::ready()) << "decided before any request";
        // One log line per failed load, however many of its routes failed.
        EXPECT_EQ(harness.linesStartingWith("display sync failed: ").size(), 1u);
    }
}

TEST_F(AppStateDashboard, AFailedPreferencesRequestKeepsThePreferencesShownAndIsNotAFailure) {
    const auto state = harness.makeState();
    await(state->syncDisplay());
    ASSERT_EQ(state->snapshot().preferences->primaryCurrency, "EUR");

    // GBP would appear if a preferences answer were applied, so the EUR preferences from the first
    // load must stay.
    harness.service->account().update([](standin::AccountData& data) { data.primaryCurrency = "GBP"; });
    harness.service->setFault(kPreferencesRoute, standin::Fault::withStatus(500));
    // openai's 20 plus aws's 40 makes the expected 60, which shows the other three answers were
    // applied.
    setSpend(*harness.service, "openai", 20);
    // Seeded so the check below shows that a load whose preferences request fails still counts as
    // a success and clears the error.
    state->setLastError("Something went wrong. Try again.");
    await(state->syncDisplay());

    EXPECT_DOUBLE_EQ(mtdUSD(*state), 60);
    EXPECT_EQ(state->snapshot().preferences->primaryCurrency, "EUR");
    EXPECT_FALSE(state->lastError());
    EXPECT_TRUE(harness.reports.events.empty());
    EXPECT_TRUE(harness.linesStartingWith("display sync failed").empty());
    EXPECT_EQ(cachedOnDisk(harness), state->snapshot());
}

// The older load is held at the stand-in until the newer one has published.
TEST_F(AppStateDashboard, OfOverlappingLoadsOnlyTheNewestPublishes) {
    const auto state = harness.makeState();
    auto gate = std::make_shared<standin::RequestGate>();
    // Holds only the first summary request, so the newer load's summary goes straight through.
    harness.service->setFault(kSummaryRoute, standin::Fault::heldBy(gate).once());

    auto older = state->syncDisplay();
    ASSERT_TRUE(testing::waitUntil([&] { return gate->arrivals() == 1; }));
    // openai's 30 plus aws's 40 gives the 70 that the newer load publishes.
    setSpend(*harness.service, "openai", 30);
    await(state->syncDisplay());
    const DashboardSnapshot newest = state->snapshot();
    ASSERT_DOUBLE_EQ(mtdUSD(*state), 70);

    QSignalSpy snapshotSpy(state.get(), &AppState::snapshotChanged);
    // This value differs from both earlier ones, so figures from the older load could not pass for
    // the newest.
    setSpend(*harness.service, "openai", 1);  // what the older load would now read
    gate->open();
    await(std::move(older));
    // No notification at all, so the older load is dropped without even an in-place update.
    EXPECT_EQ(snapshotSpy.count(), 0);
    EXPECT_EQ(state->snapshot(), newest);
    EXPECT_EQ(cachedOnDisk(harness), newest);
}

TEST_F(AppStateDashboard, AnOlderLoadsFailureIsReportedAndLoggedButNotShown) {
    const auto state = harness.makeState();
    auto gate = std::make_shared<standin::RequestGate>();
    // A held fault that also answers 500 once the gate opens, so the older load fails only after
    // the newer one has published.
    standin::Fault heldThenFailed = standin::Fault::heldBy(gate).once();
    heldThenFailed.status = 500;
    harness.service->setFault(kSummaryRoute, heldThenFailed);

    auto older = state->syncDisplay();
    ASSERT_TRUE(testing::waitUntil([&] { return gate->arrivals() == 1; }));
    await(state->syncDisplay());
    gate->open();
    await(std::move(older));

    // The older load's failure sets no error over the newer success, yet it is still logged once
    // and reported once under "displaySync".
    EXPECT_FALSE(state->lastError());
    EXPECT_EQ(harness.linesStartingWith("display sync failed: ").size(), 1u);
    EXPECT_EQ(harness.reportsUnder("displaySync"), 1u);
}

// Each case on a fresh installation of its own.
TEST(AppStateDashboardCases, ACancelledLoadChangesAndReportsNothing) {
    struct Case {
        const char* name;
        std::optional<int> status;  // the held request's answer once the gate opens
    };
    // With nullopt the gate stays shut until after the await, so the load must end on the
    // cancellation alone. With 500 the gate opens right after the stop request, so a failing
    // answer meets a load that is already cancelled.
    for (const Case& c : {Case{"cancelled while waiting", std::nullopt}, Case{"failing as it is cancelled", 500}}) {
        SCOPED_TRACE(c.name);
        Harness harness;
        harness.storeSecrets();
        const auto state = harness.makeState();
        auto gate = std::make_shared<standin::RequestGate>();
        // Without once, every breakdown request is held until the gate opens.
        standin::Fault held = standin::Fault::heldBy(gate);
        held.status = c.status;
        harness.service->setFault(kBreakdownRoute, held);
        // Seeded so the check below shows that the cancelled load neither clears nor replaces an
        // existing error.
        state->setLastError("Vault password not set — add it in Settings.");
        std::stop_source cancel;

        auto load = state->syncDisplay(cancel.get_token());
        ASSERT_TRUE(testing::waitUntil([&] { return gate->arrivals() == 1; }));
        cancel.request_stop();
        if (c.status) {
            gate->open();
        }
        await(std::move(load));
        // Releases any request still held, so nothing stays parked on the service after the case.
        gate->open();

        EXPECT_EQ(state->snapshot(), DashboardSnapshot{});
        EXPECT_EQ(state->lastError(), "Vault password not set — add it in Settings.");
        EXPECT_FALSE(std::filesystem::exists(harness.cacheFile()));
        EXPECT_TRUE(harness.reports.events.empty());
        EXPECT_TRUE(harness.linesStartingWith("display sync failed").empty());
    }
}

// Each case on a fresh installation of its own.
TEST(AppStateDashboardCases, WithoutAClientNothingIsFetchedAndTheStateFollowsTheReason) {
    struct Case {
        const char* name;
        // arrange changes the installation after makeState, so the reason is found by the sync and
        // not at construction.
        std::function<void(Harness&)> arrange;
        ConfigState expected;
    };
    const std::vector<Case> cases = {
        {"no API key", [](Harness& h) { h.secrets->remove(SecretItem::apiKey); }, ConfigState::needsAPIKey()},
        {"an empty API key", [](Harness& h) { h.secrets->write(SecretItem::apiKey, ""); }, ConfigState::needsAPIKey()},
        {"keyring locked with the screen",
         [](Harness& h) {
             // The same failed read counts as lockedScreen only while screenLocked is set.
             // secretServiceFailure without it gives unexpected.
             h.secrets->fail(SecretItem::apiKey, KeychainError::interactionNotAllowed);
             h.screenLocked = true;
         },
         ConfigState::keychainUnavailable(KeychainFailureKind::lockedScreen)},
        {"no Secret Service",
         [](Harness& h) { h.secrets->fail(SecretItem::apiKey, KeychainError::secretServiceFailure); },
         ConfigState::keychainUnavailable(KeychainFailureKind::unexpected)},
        // A rejected base URL leaves the state as it was.
        {"base URL rejected", [](Harness& h) { h.settings->setBaseURL("http://example.com/api/v1"); },
         ConfigState::ready()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        harness.storeSecrets();
        const auto state = harness.makeState();
        // Every case starts ready, so any other expected state comes from the sync.
        ASSERT_EQ(state->configState(), ConfigState::ready());
        c.arrange(harness);
        await(state->syncDisplay());
        EXPECT_EQ(state->configState(), c.expected);
        // No request reaches the service, the snapshot stays default and no cache file is written.
        EXPECT_TRUE(harness.service->requests().empty());
        EXPECT_EQ(state->snapshot(), DashboardSnapshot{});
        EXPECT_FALSE(std::filesystem::exists(harness.cacheFile()));
    }
}

TEST_F(AppStateDashboard, AFailingCacheWriteLeavesTheNewFiguresShown) {
    // A plain file where the cache folder should be: every save fails.
    writeFile(harness.cacheFolder(), "not a folder");
    const auto state = harness.makeState();
    // Seeded to show that the load clears the error even though its cache save fails, and that the
    // failed save is not reported.
    state->setLastError("Something went wrong. Try again.");
    await(state->syncDisplay());
    EXPECT_DOUBLE_EQ(mtdUSD(*state), 52.5);
    EXPECT_FALSE(state->lastError());
    EXPECT_TRUE(harness.reports.events.empty());
}

TEST_F(AppStateDashboard, TheCacheIsWrittenOffTheGuiThreadAndTheNewestSnapshotLands) {
    // A real FileWriter instead of the harness default, so that BusyFileWriter can keep it busy.
    harness.fileWriter = std::make_shared<FileWriter>();
    const auto state = harness.makeState();
    // Keeps the writer busy until busy.open(), so both loads must finish while no cache write can
    // run.
    test::BusyFileWriter busy(*harness.fileWriter);
    await(state->syncDisplay());
    state->setLastError("stale");
    await(state->syncDisplay());
    EXPECT_DOUBLE_EQ(mtdUSD(*state), 52.5);
    // The missing file shows the loads did not wait for the write. The streamed message describes
    // what a failure here would mean.
    EXPECT_FALSE(std::filesystem::exists(harness.cacheFile())) << "the load waited for the disk";

    busy.open();
    // drain lets the queued saves run. The file then matches the latest snapshot, not the first
    // load's.
    harness.fileWriter->drain();
    EXPECT_EQ(cachedOnDisk(harness), state->snapshot());
}

TEST_F(AppStateDashboard, AStoredBaseURLWithSurroundingWhiteSpaceIsUsedTrimmed) {
    // Leading spaces and a trailing newline surround the service URL, so the load can succeed only
    // if they are trimmed before use.
    harness.settings->setBaseURL("  " + harness.service->baseURL() + "\n");
    const auto state = harness.makeState();
    await(state->syncDisplay());
    EXPECT_FALSE(state->lastError());
    EXPECT_DOUBLE_EQ(mtdUSD(*state), 52.5);
}

TEST_F(AppStateDashboard, ACardSummaryIsAskedForWithItsProviderAndInstance) {
    const auto state = harness.makeState();
    // An empty instance is sent as an empty query value, as the query check shows.
    std::optional<MtdSummary> summary = await(state->loadProviderSummary("openai", ""));
    ASSERT_TRUE(summary);
    EXPECT_DOUBLE_EQ(summary->mtd.at("USD"), 12.5);
    EXPECT_EQ(harness.service->lastRequest(kSummaryRoute).query, "provider=openai&instance_key=");
    // The generation map is keyed by provider, then '\x1f', then instance, so an empty instance
    // leaves the separator at the end. This first call makes the entry 1.
    EXPECT_EQ(state->summaryGeneration().at(std::string("openai") + '\x1f'), 1);

    summary = await(state->loadProviderSummary("aws", "prod"));
    ASSERT_TRUE(summary);
    EXPECT_DOUBLE_EQ(summary->mtd.at("USD"), 40);
    // Neither card summary changes the shared snapshot.
    EXPECT_EQ(state->snapshot(), DashboardSnapshot{}) << "a card summary touches no shared state";
}

// Each case on a fresh installation of its own.
TEST(AppStateDashboardCases, AnEarlierSummaryLoadForTheSameCardAnswersNothingWhicheverArrivesFirst) {
    // Both await orders are tried, so the result depends on which call was made later, not on
    // which answer is taken first.
    for (const bool earlierArrivesFirst : {false, true}) {
        SCOPED_TRACE(earlierArrivesFirst ? "earlier answer first" : "later answer first");
        Harness harness;
        harness.storeSecrets();
        const auto state = harness.makeState();
        auto gate = std::make_shared<standin::RequestGate>();
        // timesOver(2) holds both summary requests, so both calls are in flight when the gate
        // opens.
        harness.service->setFault(kSummaryRoute, standin::Fault::heldBy(gate).timesOver(2));

        auto earlier = state->loadProviderSummary("aws", "prod");
        auto later = state->loadProviderSummary("aws", "prod");
        ASSERT_TRUE(testing::waitUntil([&] { return gate->arrivals() == 2; }));
        gate->open();
        std::optional<MtdSummary> earlierResult;
        std::optional<MtdSummary> laterResult;
        if (earlierArrivesFirst) {
            earlierResult = await(std::move(earlier));
            laterResult = await(std::move(later));
        } else {
            laterResult = await(std::move(later));
            earlierResult = await(std::move(earlier));
        }
        // The earlier call gives nullopt, and only the later one gives the card's 40.
        EXPECT_FALSE(earlierResult);
        ASSERT_TRUE(laterResult);
        EXPECT_DOUBLE_EQ(laterResult->mtd.at("USD"), 40);
    }
}

TEST_F(AppStateDashboard, AFailedCardSummaryIsReportedButNeverShown) {
    const auto state = harness.makeState();
    harness.service->setFault(kSummaryRoute, standin::Fault::withStatus(500));
    // A 500 gives nullopt with no error shown, one report under "providerSummary" and no
    // display-sync log line.
    EXPECT_FALSE(await(state->loadProviderSummary("openai", "")));
    EXPECT_FALSE(state->lastError());
    EXPECT_EQ(harness.reportsUnder("providerSummary"), 1u);
    EXPECT_TRUE(harness.linesStartingWith("display sync failed").empty());

    // With the key removed, the next call returns nullopt before sending any request.
    harness.secrets->remove(SecretItem::apiKey);
    // Cleared so that the emptiness check covers only the call made after the key was removed.
    harness.service->clearRequests();
    EXPECT_FALSE(await(state->loadProviderSummary("openai", "")));
    EXPECT_TRUE(harness.service->requests().empty());
    EXPECT_EQ(state->configState(), ConfigState::ready()) << "a card summary never sets the state";
}

// At exit: the load in flight and every later one stop without a trace.
TEST_F(AppStateDashboard, CancellingWorkInFlightStopsThisLoadAndEveryLaterOne) {
    const auto state = harness.makeState();
    auto gate = std::make_shared<standin::RequestGate>();
    // Holds every breakdown request, so the load stays in flight until it is cancelled.
    harness.service->setFault(kBreakdownRoute, standin::Fault::heldBy(gate));
    // Seeded to show that neither the stopped load nor the later calls touch the error.
    state->setLastError("Vault password not set — add it in Settings.");

    auto load = state->syncDisplay();
    ASSERT_TRUE(testing::waitUntil([&] { return gate->arrivals() == 1; }));
    // Stops the held load and, as the rest of the test checks, every load and card summary asked
    // for afterwards.
    state->cancelInFlightWork();
    await(std::move(load));
    // The gate opens only after the load has ended, so that end comes from the cancellation.
    gate->open();

    // A call of the stopped load that the client gave up on can still reach the first service at any
    // later moment, so the later operations go to a second one: whatever reaches it is theirs.
    standin::StandinService::Options options;
    options.account = demoAccount();
    // demoAccount() gives the second service data to answer with, so only the cancellation can
    // explain an empty request list.
    standin::StandinService later(std::move(options));
    // Points the settings at the second service, so any request the later calls made would be
    // recorded there.
    harness.settings->setBaseURL(later.baseURL());
    await(state->syncDisplay());
    EXPECT_FALSE(await(state->loadProviderSummary("openai", "")));

    EXPECT_TRUE(later.requests().empty());
    EXPECT_EQ(state->snapshot(), DashboardSnapshot{});
    EXPECT_EQ(state->lastError(), "Vault password not set — add it in Settings.");
    EXPECT_TRUE(harness.reports.events.empty());
}

// A load whose state object is gone ends at its next resumption without touching it.
TEST_F(AppStateDashboard, ALoadOutlivingItsStateEndsQuietly) {
    auto state = harness.makeState();
    auto gate = std::make_shared<standin::RequestGate>();
    // Without once, both the load's summary request and the card summary's request are held.
    harness.service->setFault(kSummaryRoute, standin::Fault::heldBy(gate));

    auto load = state->syncDisplay();
    auto summary = state->loadProviderSummary("openai", "");
    // Waits until both requests are held, so both tasks are suspended mid-request when the state
    // is destroyed.
    ASSERT_TRUE(testing::waitUntil([&] { return gate->arrivals() == 2; }));
    // Destroys the state, and both tasks resume only after the gate opens.
    state.reset();
    gate->open();
    await(std::move(load));
    // The card summary gives nullopt, no cache file appears and nothing is reported.
    EXPECT_FALSE(await(std::move(summary)));
    EXPECT_FALSE(std::filesystem::exists(harness.cacheFile()));
    EXPECT_TRUE(harness.reports.events.empty());
}

}  // namespace
}  // namespace outlayer
