// Saving and removing the two secrets against the stand-in, alone and overlapping.
#include "RefreshTestSupport.h"

#include "Outlayer/app/PushRegistrar.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using namespace test;

// A second key the fixture makes active on the same account. It belongs to another account only
// after a test changes the account id.
const std::string kOtherKey = "ol_other_account_key";
// The sentences the overlap guards answer, compared verbatim with what each stale operation
// returns.
const std::string kNewerSave =
    "A newer API key was saved while this one was being checked, so this one wasn't. The key you saved last is the "
    "one in use.";
const std::string kKeyRemoved =
    "Your API key was removed while this was being checked, so it wasn't saved. Verify & Save again to use it.";
const std::string kPasswordKeyRemoved =
    "Your API key was removed while this was being checked, so the vault password wasn't saved. Add your API key "
    "again, then save it.";
const std::string kPasswordSuperseded =
    "Another credential was saved while this vault password was being checked, so this one wasn't. Check the Vault "
    "section and save again.";
// Answered when releasing the device registration fails. The key change then does not happen.
const std::string kReleaseFailed =
    "Couldn't release this computer's live-updates registration from the current account. Check your connection and "
    "try again.";

class AppStateCredentials : public ::testing::Test {
protected:
    // Every test starts from the refresh account, with both keys active under one account id.
    AppStateCredentials() : harness(refreshAccount()) {
        harness.service->account().update([](standin::AccountData& data) {
            data.apiKeys[kOtherKey] = standin::KeyState::active;
        });
    }

    // Defaults to a real HTTP transport, so requests reach the service and can be held, faulted
    // and counted.
    std::unique_ptr<AppState> makeState(std::shared_ptr<const HTTPTransport> transport = std::make_shared<CurlTransport>()) {
        return makeRefreshState(harness, std::move(transport));
    }

    // Holds the next request on the route until the returned gate opens.
    std::shared_ptr<standin::RequestGate> hold(const std::string& route) { return holdNext(harness, route); }

    // Reads the secrets store directly, not through the state.
    std::optional<std::string> stored(SecretItem item) { return harness.secrets->read(item); }

    Harness harness;
};

TEST_F(AppStateCredentials, AKeyIsTrimmedCheckedWithTheServiceAndStored) {
    const auto state = makeState();
    struct Case {
        std::string text;
        std::optional<std::string> answer;
        std::optional<std::string> storedKey;
    };
    // Runs in order. The first two leave nothing stored, and only the padded valid key is stored,
    // trimmed.
    const std::vector<Case> cases = {
        {"  \t\n", "Enter an API key.", std::nullopt},
        {"ol_revoked_or_unknown", "Invalid or expired API key.", std::nullopt},
        {"  " + kAPIKey + "\r\n", std::nullopt, kAPIKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::string> answer = await(state->saveAPIKey(c.text));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(stored(SecretItem::apiKey), c.storedKey);
    }
    // The account id comes from the service's answer to the key check.
    EXPECT_EQ(harness.settings->lastAccountID(), "acct_standin");
    EXPECT_EQ(state->apiKeyPresence(), SecretPresence::set());
    EXPECT_TRUE(state->snapshot().summary) << "the dashboard was loaded with the new key";

    // A bad base URL stops the save before any check, and the answer carries the rejection prefix.
    harness.settings->setBaseURL("ftp://example.com");
    const std::optional<std::string> rejected = await(state->saveAPIKey(kAPIKey));
    ASSERT_TRUE(rejected);
    EXPECT_TRUE(rejected->starts_with("Base URL rejected: ")) << *rejected;
}

TEST_F(AppStateCredentials, AKeyOfTheSameAccountKeepsItsDataAndOneOfAnotherAccountPurgesIt) {
    harness.storeSecrets();
    const auto state = makeState();
    EXPECT_EQ(await(state->saveAPIKey(kAPIKey)), std::nullopt);
    // A refresh leaves run issues, a cache file and a last-refresh time, which the later saves
    // must keep or purge.
    await(state->refresh());
    ASSERT_FALSE(state->runIssues().empty());
    ASSERT_TRUE(std::filesystem::exists(harness.cacheFile()));
    ASSERT_TRUE(harness.settings->lastRefreshAt());

    // Same account: nothing is purged.
    EXPECT_EQ(await(state->saveAPIKey(kAPIKey)), std::nullopt);
    // A key of the same account keeps the vault password, the run state and the refresh time.
    EXPECT_EQ(stored(SecretItem::vaultPassword), kVaultPassword);
    EXPECT_FALSE(state->runIssues().empty());
    EXPECT_TRUE(harness.settings->lastRefreshAt());

    // Another account: the cache file, the vault password and the account state go.
    harness.service->account().update([](standin::AccountData& data) { data.accountID = "acct_other"; });
    const std::int64_t generation = state->accountGeneration();
    std::optional<bool> cacheGoneBeforeReload;
    // Records at the first snapshot change only whether the cache file is already gone, which
    // proves the purge precedes the reload.
    QObject::connect(state.get(), &AppState::snapshotChanged, state.get(), [&] {
        if (!cacheGoneBeforeReload) {
            cacheGoneBeforeReload = !std::filesystem::exists(harness.cacheFile());
        }
    });
    EXPECT_EQ(await(state->saveAPIKey(kOtherKey)), std::nullopt);

    EXPECT_EQ(cacheGoneBeforeReload, true);
    EXPECT_EQ(stored(SecretItem::apiKey), kOtherKey);
    EXPECT_EQ(stored(SecretItem::vaultPassword), std::nullopt);
    EXPECT_TRUE(state->runIssues().empty());
    EXPECT_FALSE(state->snapshot().lastRunAt);
    EXPECT_FALSE(harness.settings->lastRefreshAt());
    EXPECT_EQ(harness.settings->lastAccountID(), "acct_other");
    // The account generation advances by exactly one for the switch.
    EXPECT_EQ(state->accountGeneration(), generation + 1);
    EXPECT_EQ(state->vaultPasswordPresence(), SecretPresence::notSet());
    EXPECT_TRUE(state->snapshot().summary) << "reloaded under the new key";
}

// Operations that overlap at the service: each stale one answers its guard's sentence and stores
// nothing; the last one to start is the one that counts.
TEST_F(AppStateCredentials, OverlappingSavesAndARemovalAnswerExactlyTheGuardSentences) {
    harness.storeSecrets();
    const auto state = makeState();

    {
        SCOPED_TRACE("save, save");
        // The first save waits at GET /me while the second runs to completion.
        const auto gate = hold("GET /me");
        QCoro::Task<std::optional<std::string>> first = state->saveAPIKey(kOtherKey);
        ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));
        EXPECT_EQ(await(state->saveAPIKey(kAPIKey)), std::nullopt);
        gate->open();
        // Released after the newer save, the first answers the newer-save sentence and does not
        // overwrite the stored key.
        EXPECT_EQ(await(std::move(first)), kNewerSave);
        EXPECT_EQ(stored(SecretItem::apiKey), kAPIKey);
    }
    {
        SCOPED_TRACE("save, save, clear");
        const auto gate = std::make_shared<standin::RequestGate>();
        // Holds two GET /me requests, one for each save.
        harness.service->setFault("GET /me", standin::Fault::heldBy(gate).timesOver(2));
        QCoro::Task<std::optional<std::string>> first = state->saveAPIKey(kOtherKey);
        QCoro::Task<std::optional<std::string>> second = state->saveAPIKey(kAPIKey);
        ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 2; }));
        // The removal completes while both saves are still held, and each save then answers the
        // key-removed sentence.
        EXPECT_EQ(await(state->clearAPIKey()), std::nullopt);
        gate->open();
        EXPECT_EQ(await(std::move(first)), kKeyRemoved);
        EXPECT_EQ(await(std::move(second)), kKeyRemoved);
        EXPECT_EQ(stored(SecretItem::apiKey), std::nullopt);
        // No removal is left in flight once the removal has answered.
        EXPECT_FALSE(state->credentialRemovalInFlight());
        EXPECT_EQ(state->configState(), ConfigState::needsAPIKey());
    }
    {
        SCOPED_TRACE("vault password, clear vault password");
        harness.storeSecrets();
        // Restores both secrets and lets the state see them before the vault cases.
        QCoro::waitFor(state->runConfigurationPass());
        const auto gate = hold("GET /vault");
        QCoro::Task<std::optional<std::string>> save = state->saveVaultPassword(kVaultPassword);
        ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));
        EXPECT_EQ(QCoro::waitFor(state->clearVaultPassword()), std::nullopt);
        gate->open();
        // Clearing the password supersedes the save that was in flight, so nothing is stored.
        EXPECT_EQ(await(std::move(save)), kPasswordSuperseded);
        EXPECT_EQ(stored(SecretItem::vaultPassword), std::nullopt);
    }
    {
        SCOPED_TRACE("vault password, clear key");
        const auto gate = hold("GET /vault");
        QCoro::Task<std::optional<std::string>> save = state->saveVaultPassword(kVaultPassword);
        ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));
        EXPECT_EQ(await(state->clearAPIKey()), std::nullopt);
        gate->open();
        // Removing the key while a password save is checked gives the password's own key-removed
        // sentence.
        EXPECT_EQ(await(std::move(save)), kPasswordKeyRemoved);
        EXPECT_EQ(stored(SecretItem::vaultPassword), std::nullopt);
    }
}

TEST_F(AppStateCredentials, AVaultPasswordIsCheckedByOpeningTheVaultAndKeptExactlyAsTyped) {
    const auto state = makeState();
    // With no key the save answers at once, before the empty-password check.
    EXPECT_EQ(await(state->saveVaultPassword(kVaultPassword)), "Add your API key first.");
    harness.secrets->write(SecretItem::apiKey, kAPIKey);
    EXPECT_EQ(await(state->saveVaultPassword("")), "Enter your vault password.");
    // The vault is opened with the typed password, and a failure to open gives this answer.
    EXPECT_EQ(await(state->saveVaultPassword("wrong password")), "Invalid vault password.");

    // The spaces on both ends are part of the password. Unlike keys, passwords are never trimmed.
    const std::string spaced = " spaced password ";
    harness.service->account().update([&](standin::AccountData& data) {
        // The vault is sealed with the spaced password, so only the exact text can open it.
        data.vault = standin::StoredVault{sealedVault(spaced), 1, std::nullopt};
    });
    EXPECT_EQ(await(state->saveVaultPassword(spaced)), std::nullopt);
    EXPECT_EQ(stored(SecretItem::vaultPassword), spaced);
    EXPECT_EQ(state->vaultPasswordPresence(), SecretPresence::set());

    harness.service->account().update([](standin::AccountData& data) { data.vault.reset(); });
    // With the vault gone the check answers the no-vault sentence.
    EXPECT_EQ(await(state->saveVaultPassword(spaced)), "No vault found — create it in the web app first.");

    // An unreadable key makes the save answer with the keyring sentence before any vault check.
    harness.secrets->fail(SecretItem::apiKey, -25293);
    EXPECT_EQ(await(state->saveVaultPassword(spaced)),
              "Can't reach the keyring right now — unlock your computer and try again.");
}

TEST_F(AppStateCredentials, RemovingTheKeyEmptiesTheAccountAndLeavesNothingBehind) {
    harness.storeSecrets();
    const auto state = makeState();
    EXPECT_EQ(await(state->saveAPIKey(kAPIKey)), std::nullopt);
    await(state->refresh());
    // Taken after the last load, so the check below counts only the removal's own advances.
    const std::int64_t display = state->displayGeneration();

    EXPECT_EQ(await(state->clearAPIKey()), std::nullopt);

    EXPECT_EQ(stored(SecretItem::apiKey), std::nullopt);
    EXPECT_EQ(stored(SecretItem::vaultPassword), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(harness.cacheFile()));
    EXPECT_EQ(state->snapshot(), DashboardSnapshot{});
    EXPECT_TRUE(state->runIssues().empty());
    EXPECT_EQ(state->currentRefreshStatus(), "");
    EXPECT_FALSE(state->currentRefreshStatusAt());
    EXPECT_FALSE(harness.settings->lastRefreshAt());
    EXPECT_FALSE(harness.settings->lastAccountID());
    EXPECT_EQ(state->configState(), ConfigState::needsAPIKey());
    EXPECT_EQ(state->apiKeyPresence(), SecretPresence::notSet());
    // Advanced when the removal began and once more at its last step; no load ran after it.
    EXPECT_EQ(state->displayGeneration(), display + 2);
    EXPECT_FALSE(state->credentialRemovalInFlight());
    // With nothing loaded the menu bar shows a dash.
    EXPECT_EQ(state->menuBarTitle(), "—");
}

// A dashboard load or a refresh that starts while the key is being removed, or replaced by one of
// another account, leaves nothing of the old account behind: no cache file, no figures, no run
// state. Each is started while the keyring step of the change is held, and ends either before that
// step or after the change has finished.
TEST(AppStateCredentialsOverlap, WorkOverlappingAnAccountChangeLeavesNothingOfTheOldAccount) {
    enum class Change { removeKey, saveOtherAccountsKey };
    enum class Work { dashboardLoad, refresh };
    struct Case {
        const char* what;
        Change change;
        Work work;
        bool endsAfterTheChange;
    };
    const std::vector<Case> cases{
        {"removal, load ending before the keyring step", Change::removeKey, Work::dashboardLoad, false},
        {"removal, load ending after the removal", Change::removeKey, Work::dashboardLoad, true},
        {"removal, refresh ending before the keyring step", Change::removeKey, Work::refresh, false},
        {"removal, refresh ending after the removal", Change::removeKey, Work::refresh, true},
        {"other account, load ending before the keyring step", Change::saveOtherAccountsKey, Work::dashboardLoad, false},
        {"other account, load ending after the switch", Change::saveOtherAccountsKey, Work::dashboardLoad, true},
        {"other account, refresh ending before the keyring step", Change::saveOtherAccountsKey, Work::refresh, false},
        {"other account, refresh ending after the switch", Change::saveOtherAccountsKey, Work::refresh, true},
    };
    // Only dashboard loads read the provider list; a run waits at its finalize.
    const std::string loadRoute = "GET /providers";
    // Route template as the service records it, whatever the run id.
    const std::string finalizeRoute = "POST /fetch-runs/{run}/finalize";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness harness(refreshAccount());
        harness.service->account().update([](standin::AccountData& data) {
            data.apiKeys[kOtherKey] = standin::KeyState::active;
        });
        harness.storeSecrets();
        const auto state = makeRefreshState(harness);
        // The old account on screen and in the cache file.
        ASSERT_EQ(await(state->saveAPIKey(kAPIKey)), std::nullopt);
        ASSERT_TRUE(std::filesystem::exists(harness.cacheFile()));
        // Changing the id before the save makes kOtherKey belong to another account, so the save
        // becomes a switch.
        if (c.change == Change::saveOtherAccountsKey) {
            harness.service->account().update([](standin::AccountData& data) { data.accountID = "acct_other"; });
        }

        // Keyring changes now block until release, while reads still go through.
        harness.secrets->hold(MemorySecretsStore::heldChanges);
        std::optional<std::optional<std::string>> answer;
        // The nested optional tells "not answered yet" apart from an answer of nullopt.
        QCoro::connect(c.change == Change::removeKey ? state->clearAPIKey() : state->saveAPIKey(kOtherKey),
                       state.get(), [&](std::optional<std::string> said) { answer = std::move(said); });
        // The change is now parked at its keyring step, and the work starts during that step.
        ASSERT_TRUE(testing::waitUntil([&] { return harness.secrets->waiting() > 0; }));

        // The work reads the keyring freely: the key still stored is the old account's.
        std::shared_ptr<standin::RequestGate> gate;
        // In the "after" cases the work is held at its route, so it cannot end until the change
        // has finished.
        if (c.endsAfterTheChange) {
            gate = holdNext(harness, c.work == Work::dashboardLoad ? loadRoute : finalizeRoute);
        }
        bool workEnded = false;
        QCoro::connect(c.work == Work::dashboardLoad ? state->syncDisplay() : state->refresh(), state.get(),
                       [&] { workEnded = true; });
        if (gate) {
            // The work may end before reaching the route. The loop then stops waiting on the gate.
            ASSERT_TRUE(testing::waitUntil([&] { return gate->arrivals() > 0 || workEnded; }));
            if (gate->arrivals() == 0) {
                // Otherwise the unused hold would catch a later request, such as the new account's
                // load.
                harness.service->clearFaults();  // it never got as far as the service
            }
        } else {
            ASSERT_TRUE(testing::waitUntil([&] { return workEnded; }));
        }
        // Whatever the new account's own load would show fails, so any figures left are the old one's.
        harness.service->setFault(loadRoute, standin::Fault::withStatus(500));
        // Lets the held keyring change proceed and finish.
        harness.secrets->release();
        ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }));
        if (gate) {
            gate->open();
        }
        // Both must be over. processEvents then delivers queued signals before the asserts.
        ASSERT_TRUE(testing::waitUntil([&] { return workEnded && !state->refreshUnderWay(); }));
        QCoreApplication::processEvents();

        EXPECT_EQ(*answer, std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(harness.cacheFile()));
        EXPECT_FALSE(state->snapshot().summary);
        EXPECT_TRUE(state->snapshot().providers.empty());
        EXPECT_FALSE(state->snapshot().lastRunAt);
        EXPECT_TRUE(state->runIssues().empty());
        EXPECT_FALSE(harness.settings->lastRefreshAt());
        EXPECT_TRUE(harness.settings->unservableCards().empty());
        // Removal clears the account id. A switch leaves the new account's id.
        EXPECT_EQ(harness.settings->lastAccountID(),
                  c.change == Change::removeKey ? std::nullopt : std::optional<std::string>("acct_other"));
        // No refresh run was started against either account during the change.
        EXPECT_EQ(harness.requestCount("POST /fetch-runs"), 0u) << "no run starts with a key on its way out";
    }
}

// With a registrar attached the device is released before the key is replaced or removed; a failed
// release keeps everything and says so.
TEST_F(AppStateCredentials, TheDeviceIsReleasedBeforeTheKeyChangesAndAFailedReleaseStopsTheChange) {
    harness.storeSecrets();
    const auto state = makeState();
    auto context = std::make_shared<DevicePushContext>(harness.service->baseURL());
    PushRegistrar registrar(harness.secrets, harness.settings, std::make_shared<CurlTransport>(), context,
                            "ol.outlayer.menubar", [] { return std::optional(ApsEnvironment::production); }, true);
    state->setPushRegistrar(&registrar);
    // The registrar is handed a device token, and the test waits until it has registered.
    registrar.acceptDeviceToken(std::string("\x01\xab", 2));
    ASSERT_TRUE(testing::waitUntil([&] { return registrar.state() == PushRegistrationState::registered(); }));

    // Every release now fails, so both the save and the clear below must stop before touching the
    // key.
    harness.service->setFault("DELETE /devices/{token}", standin::Fault::withStatus(500));
    EXPECT_EQ(await(state->saveAPIKey(kAPIKey)), kReleaseFailed);
    EXPECT_EQ(await(state->clearAPIKey()), kReleaseFailed);
    EXPECT_EQ(stored(SecretItem::apiKey), kAPIKey) << "the key stays";
    EXPECT_FALSE(state->credentialRemovalInFlight());
    // The failed release leaves a device cleanup pending.
    ASSERT_TRUE(harness.settings->pendingDeviceCleanup());

    harness.service->clearFaults();
    harness.service->clearRequests();
    // Even the same key releases the device first, which shows up as one DELETE.
    EXPECT_EQ(await(state->saveAPIKey(kAPIKey)), std::nullopt);
    EXPECT_EQ(harness.requestCount("DELETE /devices/{token}"), 1u);
    ASSERT_TRUE(testing::waitUntil([&] { return harness.requestCount("POST /devices") == 1u; }))
        << "registered again under the stored key";
    // The successful release clears the pending cleanup.
    EXPECT_FALSE(harness.settings->pendingDeviceCleanup());
    EXPECT_EQ(await(state->clearAPIKey()), std::nullopt);
    // Removing the key releases again, for a total of two DELETEs.
    EXPECT_EQ(harness.requestCount("DELETE /devices/{token}"), 2u);
    // registrar is declared after state and so is destroyed first. The state must not keep its
    // address past this test.
    state->setPushRegistrar(nullptr);
}

}  // namespace
}  // namespace outlayer
