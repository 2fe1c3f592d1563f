// The state object itself: notification rules, start-up from the cache file, and its derived values.
#include "AppStateTestSupport.h"

#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/storage/CacheStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace outlayer {
namespace {

using namespace test;

ProviderInfo provider(std::string id, bool enabled, std::optional<std::string> lastStatus) {
    ProviderInfo info;
    info.id = std::move(id);
    info.displayName = info.id;
    info.enabled = enabled;
    info.lastStatus = std::move(lastStatus);
    return info;
}

// Uses fixed timestamps so every call returns an equal value, because the start-up tests save one
// copy and compare what loads against a fresh call. fetchedAt is 1714550000, which is 7600 s
// before the harness clock's 1714557600, and lastRunAt is a further 10000 s earlier.
DashboardSnapshot cachedSnapshot() {
    DashboardSnapshot snapshot;
    snapshot.providers = {provider("openai", true, "success")};
    snapshot.fetchedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1714550000));
    snapshot.lastRunAt = std::chrono::system_clock::time_point(std::chrono::seconds(1714540000));
    Preferences preferences;
    preferences.primaryCurrency = "EUR";
    snapshot.preferences = preferences;
    return snapshot;
}

// Each field: two different values; assigning one twice notifies once.
struct FieldCase {
    // Passed to SCOPED_TRACE, so a failed expectation names the field it came from.
    const char* name;
    // The notify signal that the spy counts for this field.
    void (AppState::*changed)();
    // Must differ from what the settled state already holds, or the first assignment would not
    // count as a change. For example, isRefreshing starts false and configState starts as
    // needsAPIKey.
    std::function<void(AppState&)> first;
    // Must differ from first, so that applying it counts as a change. Like first, it is applied
    // twice.
    std::function<void(AppState&)> second;
};

TEST(AppState, EachFieldNotifiesOnlyWhenItsValueChanges) {
    // One issue serves both runIssues cases, so those two maps differ only by key ("openai"
    // against "aws:prod").
    RunIssue issue(CardHealth::failed, "Last refresh failed — try Refresh again.");
    // The gates, counters and coalescer below are set away from their defaults. This makes each
    // case's second value, a default-constructed one, a real change.
    KeychainTelemetryGate reportedGate;
    reportedGate.reported = true;
    ConsecutiveTransientFailures twoFailures;
    twoFailures.count = 2;
    BaseURLRejectionGate rejected;
    rejected.reported = "http://example.com/api/v1";
    PushCoalescer owed;
    owed.syncOwedAfterRun = true;
    // Equals 1714600000 s, which is 42400 s after the harness clock. The lambdas capture this and
    // the values above by reference, so they must stay alive through the loop below.
    const AppState::Time later = std::chrono::system_clock::time_point(std::chrono::seconds(1714600000));

    const std::vector<FieldCase> cases = {
        {"snapshot", &AppState::snapshotChanged, [](AppState& s) { s.setSnapshot(cachedSnapshot()); },
         [](AppState& s) { s.setSnapshot(DashboardSnapshot{}); }},
        {"isRefreshing", &AppState::isRefreshingChanged, [](AppState& s) { s.setIsRefreshing(true); },
         [](AppState& s) { s.setIsRefreshing(false); }},
        {"lastError", &AppState::lastErrorChanged, [](AppState& s) { s.setLastError("A refresh is already running."); },
         [](AppState& s) { s.setLastError(std::nullopt); }},
        {"configState", &AppState::configStateChanged, [](AppState& s) { s.setConfigState(ConfigState::ready()); },
         [](AppState& s) { s.setConfigState(ConfigState::keychainUnavailable(KeychainFailureKind::lockedScreen)); }},
        {"keychainTelemetry", &AppState::keychainTelemetryChanged,
         [&](AppState& s) { s.setKeychainTelemetry(reportedGate); },
         [](AppState& s) { s.setKeychainTelemetry(KeychainTelemetryGate{}); }},
        {"transientFailures", &AppState::transientFailuresChanged,
         [&](AppState& s) { s.setTransientFailures(twoFailures); },
         [](AppState& s) { s.setTransientFailures(ConsecutiveTransientFailures{}); }},
        {"runIssues", &AppState::runIssuesChanged, [&](AppState& s) { s.setRunIssues({{"openai", issue}}); },
         [&](AppState& s) { s.setRunIssues({{"aws:prod", issue}}); }},
        {"runLevelWarning", &AppState::runLevelWarningChanged, [](AppState& s) { s.setRunLevelWarning(true); },
         [](AppState& s) { s.setRunLevelWarning(false); }},
        {"baseURLRejection", &AppState::baseURLRejectionChanged, [&](AppState& s) { s.setBaseURLRejection(rejected); },
         [](AppState& s) { s.setBaseURLRejection(BaseURLRejectionGate{}); }},
        {"credentialRemovalInFlight", &AppState::credentialRemovalInFlightChanged,
         [](AppState& s) { s.setCredentialRemovalInFlight(true); },
         [](AppState& s) { s.setCredentialRemovalInFlight(false); }},
        {"apiKeyPresence", &AppState::apiKeyPresenceChanged, [](AppState& s) { s.setAPIKeyPresence(SecretPresence::set()); },
         [](AppState& s) { s.setAPIKeyPresence(SecretPresence::cannotCheck(KeychainFailureKind::unexpected)); }},
        {"vaultPasswordPresence", &AppState::vaultPasswordPresenceChanged,
         [](AppState& s) { s.setVaultPasswordPresence(SecretPresence::set()); },
         [](AppState& s) { s.setVaultPasswordPresence(SecretPresence::notSet()); }},
        {"nextRefreshAt", &AppState::nextRefreshAtChanged, [&](AppState& s) { s.setNextRefreshAt(later); },
         [](AppState& s) { s.setNextRefreshAt(std::nullopt); }},
        {"pendingUpdateVersion", &AppState::pendingUpdateVersionChanged,
         [](AppState& s) { s.setPendingUpdateVersion("1.4.0"); }, [](AppState& s) { s.setPendingUpdateVersion("1.5.0"); }},
        {"menuBarDisplayMode", &AppState::menuBarDisplayModeChanged,
         [](AppState& s) { s.setMenuBarDisplayMode(MenuBarDisplayMode::mtdAndBalance); },
         [](AppState& s) { s.setMenuBarDisplayMode(MenuBarDisplayMode::mtd); }},
        {"pushCoalescer", &AppState::pushCoalescerChanged, [&](AppState& s) { s.setPushCoalescer(owed); },
         [](AppState& s) { s.setPushCoalescer(PushCoalescer{}); }},
    };

    // One state serves every case. This works because each case ends on its second value, and no
    // later case's first value collides with it.
    Harness harness;
    const auto state = harness.makeState();
    for (const FieldCase& field : cases) {
        SCOPED_TRACE(field.name);
        // The spy is made inside the loop, so its count starts at zero for each field.
        QSignalSpy spy(state.get(), field.changed);
        field.first(*state);
        // Expected counts: 1 after the first value, still 1 after repeating it, then 2 after the
        // second value, still 2 after repeating that.
        EXPECT_EQ(spy.count(), 1);
        field.first(*state);
        EXPECT_EQ(spy.count(), 1) << "an equal value notifies";
        field.second(*state);
        EXPECT_EQ(spy.count(), 2);
        field.second(*state);
        EXPECT_EQ(spy.count(), 2) << "an equal value notifies";
    }
}

TEST(AppState, EveryRefreshStatusAssignmentStampsItsTime) {
    Harness harness;
    const auto state = harness.makeState();
    QSignalSpy text(state.get(), &AppState::currentRefreshStatusChanged);
    QSignalSpy time(state.get(), &AppState::currentRefreshStatusAtChanged);
    // This is the harness clock's starting value. The state stamps the status time through the
    // clock probe, not from the system time.
    const AppState::Time first = harness.clock;

    state->setCurrentRefreshStatus("Starting refresh…");
    EXPECT_EQ(state->currentRefreshStatusAt(), first);
    // The probe lambda reads harness.clock each time it runs, so moving the field moves the time
    // the state sees.
    harness.clock += 5s;
    state->setCurrentRefreshStatus("Starting refresh…");
    // The text is unchanged, so its signal stays at 1. The time signal still fires a second time.
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(time.count(), 2);
    EXPECT_EQ(state->currentRefreshStatusAt(), first + 5s) << "the same text moves the time";

    // The same text at the same time changes nothing at all.
    state->setCurrentRefreshStatus("Starting refresh…");
    // With both the text and the clock unchanged, neither count moves.
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(time.count(), 2);
}

TEST(AppState, TheDisplayModeIsWrittenEvenWhenItDoesNotChange) {
    Harness harness;
    const auto state = harness.makeState();
    // These preconditions ensure the stored "mtd" at the end can only come from the setter call
    // below.
    ASSERT_EQ(state->menuBarDisplayMode(), MenuBarDisplayMode::mtd);
    ASSERT_FALSE(harness.settings->defaults()->string(SettingsStore::menuBarDisplayModeKey));
    QSignalSpy spy(state.get(), &AppState::menuBarDisplayModeChanged);

    state->setMenuBarDisplayMode(MenuBarDisplayMode::mtd);
    // The value equals the current one, so no signal fires, yet the setting is still written.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(harness.settings->defaults()->string(SettingsStore::menuBarDisplayModeKey), "mtd");
}

TEST(AppState, TheScheduleActionNotifiesAtItsAssignment) {
    Harness harness;
    const auto state = harness.makeState();
    QSignalSpy spy(state.get(), &AppState::onScheduleChangedChanged);
    int calls = 0;
    state->setOnScheduleChanged([&] { ++calls; });
    // Assigning the callback itself emits the signal once.
    EXPECT_EQ(spy.count(), 1);
    ASSERT_TRUE(state->onScheduleChanged());
    // Calls the stored callable, which runs the lambda handed in above.
    state->onScheduleChanged()();
    EXPECT_EQ(calls, 1);
}

TEST(AppStateStartUp, AFreshInstallationStartsEmptyAndAsksForAKey) {
    Harness harness;
    const auto state = harness.makeState();
    EXPECT_EQ(state->snapshot(), DashboardSnapshot{});
    EXPECT_EQ(state->configState(), ConfigState::needsAPIKey());
    EXPECT_EQ(state->apiKeyPresence(), SecretPresence::notSet());
    EXPECT_EQ(state->vaultPasswordPresence(), SecretPresence::notSet());
    // A fresh start has no key, so the state is needsAPIKey, and that alone rules out refreshing.
    EXPECT_FALSE(state->canRefresh());
    // There are no providers, run issues or warning, so nothing asks for attention.
    EXPECT_FALSE(state->needsAttention());
    EXPECT_EQ(state->menuBarDisplayMode(), MenuBarDisplayMode::mtd);
    EXPECT_FALSE(std::filesystem::exists(harness.cacheFile())) << "nothing is written at start";
    EXPECT_EQ(harness.service->requests().size(), 0u) << "nothing is fetched at start";
}

TEST(AppStateStartUp, StartsFromTheCacheFileWithTheStoredModeAndResolvedSecrets) {
    Harness harness;
    // A separate CacheStore writes the file before the state exists, so that start-up has it to
    // load.
    CacheStore(harness.cacheFolder()).save(cachedSnapshot());
    harness.settings->setMenuBarDisplayMode(MenuBarDisplayMode::mtdAndBalance);
    harness.storeSecrets();

    const auto state = harness.makeState();
    EXPECT_EQ(state->snapshot(), cachedSnapshot());
    EXPECT_EQ(state->menuBarDisplayMode(), MenuBarDisplayMode::mtdAndBalance);
    EXPECT_EQ(state->configState(), ConfigState::ready());
    EXPECT_EQ(state->apiKeyPresence(), SecretPresence::set());
    EXPECT_EQ(state->vaultPasswordPresence(), SecretPresence::set());
    EXPECT_TRUE(state->canRefresh());
    // The crash-report scope describes the configured base URL from the start.
    EXPECT_EQ(harness.reports.scope.tags().at("base_url_host"), "127.0.0.1:" + std::to_string(harness.service->port()));
    EXPECT_EQ(harness.reports.scope.tags().at("base_url_is_default"), "true");
    // There is exactly one transition line. It shows that the state starts as needs-api-key before
    // the first pass finds both secrets.
    EXPECT_EQ(harness.linesStartingWith("config state: "), std::vector<std::string>{"config state: needs-api-key → ready"});
}

// The first title a panel reads is the cached month's, whatever the keyring is doing; "—" shows only
// once a pass has found no key. Until then the configuration is not known, not missing.
TEST(AppStateStartUp, TheFirstTitleIsTheCachedOneAndADashOnlyFollowsAPassThatFindsNoKey) {
    struct Case {
        const char* what;
        bool keyStored;
        bool keyringHeld;
        // The title expected once the first configuration pass has ended.
        const char* settledTitle;
    };
    // Crosses two conditions: a key stored or not, and keyring reads answered at once or held.
    const std::vector<Case> cases{
        {"a key, the keyring answering", true, false, "€576"},
        {"no key, the keyring answering", false, false, "—"},
        {"a key, the keyring holding its reads", true, true, "€576"},
        {"no key, the keyring holding its reads", false, true, "—"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness harness;
        DashboardSnapshot cached = cachedSnapshot();
        MtdSummary summary;
        // 576.4 in EUR appears in the title as "€576", without the fraction.
        summary.mtd = {{"EUR", 576.4}};
        cached.summary = summary;
        CacheStore(harness.cacheFolder()).save(cached);
        if (c.keyStored) {
            harness.storeSecrets();
        }
        if (c.keyringHeld) {
            // While held, keyring reads wait until release(), so the first pass cannot end.
            harness.secrets->hold();
        }

        // The state is built without settling, so the title can be read while the pass is still
        // out.
        const auto state = harness.makeStateAtOnce();
        // Records the title at construction, then the title at each configState change. The
        // recorded list therefore shows every title a panel could have read.
        std::vector<std::string> titles{state->menuBarTitle()};
        QObject::connect(state.get(), &AppState::configStateChanged, state.get(),
                         [&] { titles.push_back(state->menuBarTitle()); });
        EXPECT_FALSE(state->configurationKnown());
        if (c.keyringHeld) {
            // Waits until a read is actually blocked in the keyring, so the check below falls in
            // the middle of the pass. The assert stops the case if no read ever blocks.
            ASSERT_TRUE(testing::waitUntil([&] { return harness.secrets->waiting() > 0; }));
            // Runs the loop for up to 50 ms so any queued state updates land before the title is
            // checked.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(state->menuBarTitle(), "€576") << "the keyring has not answered";
            // Lets the held reads finish, so settlePasses can see the pass end.
            harness.secrets->release();
        }
        Harness::settlePasses(*state);

        EXPECT_TRUE(state->configurationKnown());
        EXPECT_EQ(titles.front(), "€576");
        EXPECT_EQ(state->menuBarTitle(), c.settledTitle);
        // The title went straight from the cached figure to the settled one.
        EXPECT_EQ(titles.back(), c.settledTitle);
        // "—" appears exactly once when it is the settled title, and never otherwise. So no dash
        // ever shows in between.
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "—"), std::string(c.settledTitle) == "—" ? 1 : 0);
    }
}

TEST(AppStateStartUp, ADamagedCacheFileGivesTheEmptySnapshotAndStaysInPlace) {
    Harness harness;
    std::filesystem::create_directories(harness.cacheFolder());
    // The "providers" value is a string rather than a list, so the file cannot load as a snapshot.
    writeFile(harness.cacheFile(), R"({"providers": "not a list"})");

    const auto state = harness.makeState();
    EXPECT_EQ(state->snapshot(), DashboardSnapshot{});
    // Loading leaves the damaged file byte for byte as it was.
    EXPECT_EQ(readFile(harness.cacheFile()), R"({"providers": "not a list"})");
    // A damaged cache produces no crash-report event.
    EXPECT_TRUE(harness.reports.events.empty());
}

TEST(AppStateStartUp, AnUnreadableKeyringAtStartIsReportedOnce) {
    Harness harness;
    // Both items fail the same way. The state shows this as KeychainFailureKind::unexpected.
    harness.secrets->fail(SecretItem::apiKey, KeychainError::secretServiceFailure);
    harness.secrets->fail(SecretItem::vaultPassword, KeychainError::secretServiceFailure);
    const auto state = harness.makeState();
    EXPECT_EQ(state->configState(), ConfigState::keychainUnavailable(KeychainFailureKind::unexpected));
    // Two items fail, yet only one event is sent under refreshConfigState.
    EXPECT_EQ(harness.reportsUnder("refreshConfigState"), 1u);
}

TEST(AppState, CanRefreshOnlyWhenReadyAndIdle) {
    struct Case {
        ConfigState state;
        bool refreshing;
        bool canRefresh;
    };
    // Only the first row, ready and not refreshing, allows a refresh. Any other configuration, or
    // a refresh already running, blocks it.
    const Case cases[] = {
        {ConfigState::ready(), false, true},
        {ConfigState::ready(), true, false},
        {ConfigState::needsAPIKey(), false, false},
        {ConfigState::keychainUnavailable(KeychainFailureKind::lockedScreen), false, false},
        {ConfigState::keychainUnavailable(KeychainFailureKind::unexpected), false, false},
        {ConfigState::keychainUnavailable(KeychainFailureKind::unexpected), true, false},
    };
    Harness harness;
    const auto state = harness.makeState();
    // Each case sets both the configuration and the refreshing flag, so nothing from the previous
    // case carries over.
    for (const Case& c : cases) {
        state->setConfigState(c.state);
        state->setIsRefreshing(c.refreshing);
        EXPECT_EQ(state->canRefresh(), c.canRefresh) << c.state.logCode() << " refreshing=" << c.refreshing;
    }
}

TEST(AppState, NeedsAttentionForAFailingEnabledCardARunIssueOrARunLevelWarning) {
    struct Case {
        const char* name;
        std::vector<ProviderInfo> providers;
        bool hasIssue;
        bool warning;
        bool needsAttention;
    };
    // "reauth_required" counts like "failed", while a card with no status does not. A failing card
    // is ignored when disabled. A run issue counts even though its key ("aws:prod") matches no
    // card in the snapshot.
    const std::vector<Case> cases = {
        {"all healthy", {provider("openai", true, "success")}, false, false, false},
        {"only the disabled card fails", {provider("openai", false, "failed")}, false, false, false},
        {"an enabled card failed", {provider("openai", true, "failed")}, false, false, true},
        {"an enabled card needs sign-in", {provider("openai", true, "reauth_required")}, false, false, true},
        {"a card without status", {provider("openai", true, std::nullopt)}, false, false, false},
        {"a run issue without a warning", {provider("openai", true, "success")}, true, false, true},
        {"a run-level warning", {}, false, true, true},
    };
    Harness harness;
    const auto state = harness.makeState();
    for (const Case& c : cases) {
        DashboardSnapshot snapshot;
        snapshot.providers = c.providers;
        // Each case replaces the snapshot, the issues and the warning together, so the result
        // depends only on that row.
        state->setSnapshot(snapshot);
        RunIssue::Map issues;
        if (c.hasIssue) {
            issues.emplace("aws:prod", RunIssue(CardHealth::failed, "Last refresh failed — try Refresh again."));
        }
        state->setRunIssues(issues);
        state->setRunLevelWarning(c.warning);
        EXPECT_EQ(state->needsAttention(), c.needsAttention) << c.name;
    }
}

TEST(AppState, UnconfirmedSubmissionsNameOnlyTheProviderOutsideTheSystemLog) {
    Harness harness;
    const auto state = harness.makeState();
    // An empty map sends no event and leaves no breadcrumb.
    AppState::reportUnconfirmedSubmissions({});
    EXPECT_TRUE(harness.reports.events.empty());
    EXPECT_TRUE(harness.reports.breadcrumbs.empty());

    std::map<std::string, FailureCause<APIError>> failures;
    // The key "aws:prod-eu" holds the provider and its instance.
    failures.emplace("aws:prod-eu", FailureCause<APIError>::domain(APIError::status("POST", "/fetch-runs/r1/responses", 500)));
    AppState::reportUnconfirmedSubmissions(failures);
    // The system log line carries the whole card key.
    EXPECT_EQ(harness.linesStartingWith("refresh could not confirm"),
              std::vector<std::string>{"refresh could not confirm result for card: aws:prod-eu"});
    ASSERT_EQ(harness.reports.breadcrumbs.size(), 1u);
    // The breadcrumb keeps only the part before the colon, "aws".
    EXPECT_EQ(harness.reports.breadcrumbs[0].message, "refresh result unconfirmed (aws)");
    // One event is sent under the submitResponses operation for the single failure.
    EXPECT_EQ(harness.reportsUnder("submitResponses"), 1u);
}

}  // namespace
}  // namespace outlayer
