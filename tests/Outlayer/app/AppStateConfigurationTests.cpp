// The configuration state from the keyring, keyring reports, and the check of the stored base URL.
#include "AppStateTestSupport.h"

#include "OutlayerKit/diagnostics/KeychainOccasion.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using namespace test;

// Only kLocked together with a locked screen is classed as lockedScreen in the table below. Every
// other combination is unexpected.
constexpr std::int32_t kLocked = KeychainError::interactionNotAllowed;
constexpr std::int32_t kNoService = KeychainError::secretServiceFailure;

// What a keyring holds or does for one secret.
struct Slot {
    // When set, this text is written to the keyring for the item before any failure is armed.
    std::optional<std::string> stored;
    // Error code the item's keyring operations fail with, armed after the write so the write
    // itself succeeds.
    std::optional<std::int32_t> failure;
};

// Writes first, then arms the failure, so a slot with both holds a secret that can't be read back.
void arrange(Harness& harness, SecretItem item, const Slot& slot) {
    if (slot.stored) {
        harness.secrets->write(item, *slot.stored);
    }
    if (slot.failure) {
        harness.secrets->fail(item, *slot.failure);
    }
}

TEST(AppStateConfiguration, TheKeyringGivesTheStateAndBothPresences) {
    struct Case {
        const char* name;
        Slot apiKey;
        Slot vaultPassword;
        bool screenLocked;
        ConfigState state;
        SecretPresence apiKeyPresence;
        SecretPresence vaultPasswordPresence;
    };
    const auto locked = KeychainFailureKind::lockedScreen;
    const auto unexpected = KeychainFailureKind::unexpected;
    // Only the API key decides the state. An unreadable password with a readable key is still
    // ready, and an empty key counts as missing.
    const std::vector<Case> cases = {
        {"both stored", {kAPIKey, {}}, {kVaultPassword, {}}, false, ConfigState::ready(), SecretPresence::set(),
         SecretPresence::set()},
        {"nothing stored", {}, {}, false, ConfigState::needsAPIKey(), SecretPresence::notSet(), SecretPresence::notSet()},
        {"an empty key counts as none", {"", {}}, {kVaultPassword, {}}, false, ConfigState::needsAPIKey(),
         SecretPresence::notSet(), SecretPresence::set()},
        {"locked with the screen", {{}, kLocked}, {{}, kLocked}, true, ConfigState::keychainUnavailable(locked),
         SecretPresence::cannotCheck(locked), SecretPresence::cannotCheck(locked)},
        {"locked, screen open", {{}, kLocked}, {{}, kLocked}, false, ConfigState::keychainUnavailable(unexpected),
         SecretPresence::cannotCheck(unexpected), SecretPresence::cannotCheck(unexpected)},
        {"no Secret Service", {{}, kNoService}, {{}, kNoService}, true, ConfigState::keychainUnavailable(unexpected),
         SecretPresence::cannotCheck(unexpected), SecretPresence::cannotCheck(unexpected)},
        {"only the password unreadable", {kAPIKey, {}}, {{}, kLocked}, true, ConfigState::ready(),
         SecretPresence::set(), SecretPresence::cannotCheck(locked)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        const auto state = harness.makeState();
        arrange(harness, SecretItem::apiKey, c.apiKey);
        arrange(harness, SecretItem::vaultPassword, c.vaultPassword);
        // screenLocked is a harness field that the pass consults, so it can be set after the state
        // exists.
        harness.screenLocked = c.screenLocked;

        // The pass returns what it saw: one read per item, the API key first, and the screen state
        // at that moment.
        const AppState::KeychainPass pass = QCoro::waitFor(state->recomputeConfigState());
        EXPECT_EQ(state->configState(), c.state);
        EXPECT_EQ(state->apiKeyPresence(), c.apiKeyPresence);
        EXPECT_EQ(state->vaultPasswordPresence(), c.vaultPasswordPresence);
        ASSERT_EQ(pass.reads.size(), 2u);
        EXPECT_EQ(pass.screenLocked, c.screenLocked);
        // reads[0] belongs to the API key and records a failure exactly when the slot armed one.
        EXPECT_EQ(pass.reads[0].kind() == SecretRead::Kind::failed, c.apiKey.failure.has_value());
        // reads counts fetches of the secret. The pass must learn presence through checks alone.
        EXPECT_EQ(harness.secrets->reads(SecretItem::apiKey) + harness.secrets->reads(SecretItem::vaultPassword), 0)
            << "the pass fetched a secret to learn whether it is there";
    }
}

TEST(AppStateConfiguration, ARepeatedPassWithTheSameKeyringIsSilent) {
    Harness harness;
    const auto state = harness.makeState();
    harness.storeSecrets();
    QSignalSpy stateSpy(state.get(), &AppState::configStateChanged);
    QSignalSpy keySpy(state.get(), &AppState::apiKeyPresenceChanged);

    QCoro::waitFor(state->runConfigurationPass());
    QCoro::waitFor(state->runConfigurationPass());
    // Only the first pass changes needs-api-key to ready. The second sees the same keyring and
    // emits nothing.
    EXPECT_EQ(stateSpy.count(), 1);
    EXPECT_EQ(keySpy.count(), 1);
    // Exactly one transition line was logged, in the form "config state: <old> → <new>".
    EXPECT_EQ(harness.linesStartingWith("config state: "), std::vector<std::string>{"config state: needs-api-key → ready"});

    harness.secrets->fail(SecretItem::apiKey, kLocked);
    harness.screenLocked = true;
    QCoro::waitFor(state->runConfigurationPass());
    // A real change after silent passes is still logged, naming the old and new states.
    EXPECT_EQ(harness.linesStartingWith("config state: ").back(), "config state: ready → keychain-locked");
}

// A streak of passes that all fail is one report; a pass without a failure re-arms the gate.
TEST(AppStateConfiguration, AnUnreadableKeyringIsReportedOncePerStreak) {
    Harness harness;
    const auto state = harness.makeState();
    harness.storeSecrets();
    // Only the key fails and the password still reads.
    harness.secrets->fail(SecretItem::apiKey, kNoService);
    for (int pass = 0; pass < 3; ++pass) {
        QCoro::waitFor(state->runConfigurationPass());
    }
    // Three failing passes in a row give one report.
    EXPECT_EQ(harness.reportsUnder("refreshConfigState"), 1u);

    harness.secrets->heal(SecretItem::apiKey);
    QCoro::waitFor(state->runConfigurationPass());
    // A pass with no failure returns the gate to its default value, which re-arms it.
    EXPECT_EQ(state->keychainTelemetry(), KeychainTelemetryGate{});
    harness.secrets->fail(SecretItem::vaultPassword, kNoService);
    QCoro::waitFor(state->runConfigurationPass());
    // The password failure starts a new streak. Two passes of it add exactly one report.
    QCoro::waitFor(state->runConfigurationPass());
    EXPECT_EQ(harness.reportsUnder("refreshConfigState"), 2u);
}

TEST(AppStateConfiguration, ALockedScreenIsNeverReported) {
    Harness harness;
    harness.screenLocked = true;
    harness.secrets->fail(SecretItem::apiKey, kLocked);
    harness.secrets->fail(SecretItem::vaultPassword, kLocked);
    // The failures are armed before the state is built, so every pass here meets the locked
    // keyring.
    const auto state = harness.makeState();
    for (int pass = 0; pass < 4; ++pass) {
        QCoro::waitFor(state->runConfigurationPass());
    }
    EXPECT_EQ(state->configState(), ConfigState::keychainUnavailable(KeychainFailureKind::lockedScreen));
    // Four locked passes, and no event of any kind is sent.
    EXPECT_TRUE(harness.reports.events.empty());
}

TEST(AppStateConfiguration, SecretsPresentReadsNoMoreThanItNeedsAndChangesNothing) {
    Harness harness;
    const auto state = harness.makeState();
    const int passwordChecksAtStart = harness.secrets->checks(SecretItem::vaultPassword);
    QSignalSpy stateSpy(state.get(), &AppState::configStateChanged);

    // With no key the answer is missingSecrets without checking the password at all.
    EXPECT_EQ(await(state->secretsPresent()).kind(), AutoRefreshReadiness::Kind::missingSecrets);
    EXPECT_EQ(harness.secrets->checks(SecretItem::vaultPassword), passwordChecksAtStart) << "no key, no password check";

    harness.secrets->write(SecretItem::apiKey, kAPIKey);
    // An empty password counts as missing, like an empty key.
    harness.secrets->write(SecretItem::vaultPassword, "");
    EXPECT_EQ(await(state->secretsPresent()).kind(), AutoRefreshReadiness::Kind::missingSecrets);

    harness.secrets->fail(SecretItem::vaultPassword, kLocked);
    const AutoRefreshReadiness unreadable = await(state->secretsPresent());
    ASSERT_EQ(unreadable.kind(), AutoRefreshReadiness::Kind::keychainUnavailable);
    // The keychainUnavailable answer carries the KeychainError itself, so the caller can rethrow
    // or inspect it.
    EXPECT_THROW(std::rethrow_exception(unreadable.error()), KeychainError);

    harness.secrets->heal(SecretItem::vaultPassword);
    harness.secrets->write(SecretItem::vaultPassword, kVaultPassword);
    EXPECT_EQ(await(state->secretsPresent()).kind(), AutoRefreshReadiness::Kind::ready);
    // secretsPresent only answers and never moves the config state or emits its signal.
    EXPECT_EQ(stateSpy.count(), 0);
    for (const SecretItem item : {SecretItem{SecretItem::apiKey}, SecretItem{SecretItem::vaultPassword}}) {
        // Presence is learned by checks only. Neither secret is fetched.
        EXPECT_EQ(harness.secrets->reads(item), 0) << "a presence check fetched the secret";
    }
    // Even the unreadable-keyring answer is returned rather than reported.
    EXPECT_TRUE(harness.reports.events.empty());
}

// A rejected base URL shows at every check but is recorded once while it lasts; an accepted one
// re-arms the record.
TEST(AppStateConfiguration, ARejectedBaseURLIsShownEveryTimeAndRecordedOncePerText) {
    Harness harness;
    harness.storeSecrets();
    const auto state = harness.makeState();
    const std::string rejected = "http://example.com/api/v1";
    // Counts logged rejection records, which must stay at one while the same text keeps being
    // rejected.
    const auto rejections = [&] { return harness.linesStartingWith("base URL rejected: ").size(); };

    harness.settings->setBaseURL(rejected);
    for (int check = 0; check < 3; ++check) {
        // Both are cleared before each check, so each iteration proves the check sets them again.
        state->setLastError(std::nullopt);
        state->setRunLevelWarning(false);
        const ClientUnavailable* refusal = nullptr;
        // The result holds the accepted URL as a string, or a ClientUnavailable that says why not.
        const CredentialGate::BaseURLCheck result = state->validatedBaseURL();
        refusal = std::get_if<ClientUnavailable>(&result);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->unavailableCase(), ClientUnavailable::Case::baseURLRejected);
        ASSERT_TRUE(state->lastError());
        // The shown error is the fixed prefix followed by the refusal's own reason.
        EXPECT_EQ(*state->lastError(), "Base URL rejected: " + refusal->reason());
        EXPECT_TRUE(state->runLevelWarning());
    }
    EXPECT_EQ(rejections(), 1u);

    harness.settings->setBaseURL("http://other.example.com/api/v1");
    state->validatedBaseURL();
    // A different rejected text is recorded at once, because the gate remembers the last text
    // recorded.
    EXPECT_EQ(rejections(), 2u) << "a different rejected text";
    harness.settings->setBaseURL(rejected);
    state->validatedBaseURL();
    EXPECT_EQ(rejections(), 3u) << "another rejected text came between";

    harness.settings->setBaseURL(harness.service->baseURL());
    // The accepted URL comes back unchanged and clears the memory of the last rejection.
    EXPECT_EQ(std::get<std::string>(state->validatedBaseURL()), harness.service->baseURL());
    harness.settings->setBaseURL(rejected);
    state->validatedBaseURL();
    EXPECT_EQ(rejections(), 4u) << "an accepted base URL came between";
}

TEST(AppStateConfiguration, AClientIsBuiltOnTheTrimmedBaseURLWithTheStoredKey) {
    Harness harness;
    harness.storeSecrets();
    // A tab before and a space plus newline after must all be trimmed before the client is built.
    harness.settings->setBaseURL("\t" + harness.service->baseURL() + " \n");
    const auto state = harness.makeState();
    AppState::ClientOrUnavailable built = await(state->makeAPIClient());
    ASSERT_TRUE(std::holds_alternative<APIClient>(built));
    EXPECT_EQ(std::get<APIClient>(built).baseURL(), harness.service->baseURL());
    // me() succeeding shows the client carries the stored key as well as the URL.
    EXPECT_NO_THROW(std::get<APIClient>(built).me());
    EXPECT_FALSE(state->lastError());
}

TEST(AppStateConfiguration, FailedSecretOperationsGoThroughTheGateOnlyWhenTheyAreKeyringFailures) {
    Harness harness;
    const auto state = harness.makeState();

    // Not a keyring failure: straight to the report policy, every time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // An API error isn't a keyring failure, so both attempts bypass the gate and both are
        // reported.
        state->reportFailedSecretOperation("saveAPIKey", std::make_exception_ptr(APIError::status("GET", "/me", 500)));
    }
    EXPECT_EQ(harness.reportsUnder("saveAPIKey"), 2u);

    // A keyring failure on a user action goes out at once, then the gate holds until re-armed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first keyring failure is reported at once. The second finds the gate closed.
        state->reportFailedSecretOperation("clearVaultPassword", std::make_exception_ptr(KeychainError(kNoService)));
    }
    EXPECT_EQ(harness.reportsUnder("clearVaultPassword"), 1u);

    // The locked screen explains itself and is never sent.
    harness.screenLocked = true;
    // Resets the gate, so only the locked screen can explain why nothing is sent.
    state->setKeychainTelemetry(KeychainTelemetryGate{});
    state->reportFailedSecretOperation("saveVaultPassword", std::make_exception_ptr(KeychainError(kLocked)));
    EXPECT_EQ(harness.reportsUnder("saveVaultPassword"), 0u);
}

}  // namespace
}  // namespace outlayer
