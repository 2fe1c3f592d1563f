// The settings window's operations over the real state object, its push registrar and an update
// channel, against the stand-in service.
#include "Outlayer/app/AppStateTestSupport.h"

#include "Outlayer/app/PushRegistrar.h"
#include "Outlayer/app/UpdateChannel.h"
#include "Outlayer/shell/AppSettingsOperations.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using namespace test;

// Answers a request only when the test says so, as the platform would later.
class ManualTokenSource final : public PushTokenSource {
public:
    // Counts each request and keeps only the latest handlers, which give and refuse call later.
    void requestToken(Handlers handlers) override {
        ++requests;
        handlers_ = std::move(handlers);
    }
    void give(std::string_view bytes) const { handlers_.received(bytes); }
    void refuse() const { handlers_.refused(); }

    int requests = 0;

private:
    Handlers handlers_;
};

// A channel that has updates, unlike the Linux one.
class AvailableChannel final : public UpdateChannel {
public:
    // Updates are always available and can always be checked. The automatic flag is only stored,
    // so a test can read it back.
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automatic = enabled; }
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override {}
    bool isAvailable() const override { return true; }

    bool automatic = false;
};

class AppSettingsOperationsTest : public ::testing::Test {
protected:
    // A registrar wired to the harness's secrets and settings, a curl transport and a push context
    // at the service's base URL, with the development push environment.
    std::unique_ptr<PushRegistrar> makeRegistrar() {
        return std::make_unique<PushRegistrar>(
            harness.secrets, harness.settings, std::make_shared<CurlTransport>(),
            std::make_shared<DevicePushContext>(harness.service->baseURL()), "ol.outlayer.menubar.dev",
            [] { return std::optional(ApsEnvironment::development); }, true);
    }

    // Members are built in declaration order: the harness, then the state it makes, then the token
    // source and inert channel. Only after these can operations bind to them.
    Harness harness;
    std::unique_ptr<AppState> state = harness.makeState();
    ManualTokenSource tokens;
    NoUpdateChannel inert;
    // Starts with no registrar and with an update channel that offers no updates.
    AppSettingsOperations operations{*state, tokens, inert};
};

TEST_F(AppSettingsOperationsTest, SavingAKeyAnswersTheStatesSentenceAndReportsThePresence) {
    QSignalSpy credentials(&operations, &SettingsOperations::credentialsChanged);
    struct Case {
        std::string key;
        std::optional<std::string> answer;
        SecretPresence presence;
    };
    // A key the service rejects returns its message and leaves nothing stored. The accepted key
    // returns no error and is reported as set.
    const std::vector<Case> cases = {
        {"ol_revoked_or_unknown", "Invalid or expired API key.", SecretPresence::notSet()},
        {kAPIKey, std::nullopt, SecretPresence::set()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(await(operations.saveAPIKey(c.key)), c.answer);
        EXPECT_EQ(operations.apiKeyPresence(), c.presence);
    }
    EXPECT_GE(credentials.count(), 1) << "the stored key's presence reached the form";

    const int before = static_cast<int>(credentials.count());
    // The vault password is written straight to the secret store, so a configuration pass must run
    // before the operations report it as set.
    harness.secrets->write(SecretItem::vaultPassword, kVaultPassword);
    QCoro::waitFor(state->runConfigurationPass());
    EXPECT_EQ(operations.vaultPasswordPresence(), SecretPresence::set());
    // Clearing returns no message and emits another presence change.
    EXPECT_EQ(QCoro::waitFor(operations.clearVaultPassword()), std::nullopt);
    EXPECT_EQ(operations.vaultPasswordPresence(), SecretPresence::notSet());
    EXPECT_GE(credentials.count(), before + 2) << "both presence changes reached the form";
}

TEST_F(AppSettingsOperationsTest, RemovingTheKeyRelaysTheRemovalAndEndsWithNothingStored) {
    harness.storeSecrets();
    QCoro::waitFor(state->runConfigurationPass());
    ASSERT_EQ(operations.apiKeyPresence(), SecretPresence::set());
    std::vector<bool> removalSeen;
    // Records, at each change, whether a removal is under way.
    QObject::connect(&operations, &SettingsOperations::credentialsChanged,
                     [&] { removalSeen.push_back(operations.credentialRemovalInFlight()); });
    // Clearing the API key also leaves the vault password unset, and the in-flight flag is false
    // again once the removal finishes.
    EXPECT_EQ(await(operations.clearAPIKey()), std::nullopt);
    EXPECT_EQ(operations.apiKeyPresence(), SecretPresence::notSet());
    EXPECT_EQ(operations.vaultPasswordPresence(), SecretPresence::notSet());
    EXPECT_FALSE(operations.credentialRemovalInFlight());
    EXPECT_NE(std::find(removalSeen.begin(), removalSeen.end(), true), removalSeen.end())
        << "the form saw the removal in flight";
}

TEST_F(AppSettingsOperationsTest, ScheduleAndRefreshStateReachTheStatesScheduler) {
    operations.scheduleChanged();  // none set yet: nothing to call
    int reschedules = 0;
    // Once a callback is installed, scheduleChanged reaches it exactly once.
    state->setOnScheduleChanged([&] { ++reschedules; });
    operations.scheduleChanged();
    EXPECT_EQ(reschedules, 1);

    QSignalSpy refresh(&operations, &SettingsOperations::refreshStateChanged);
    const AppState::Time next = harness.clock + std::chrono::hours(3);
    // Setting the next refresh time and the refreshing flag each emit one refreshStateChanged, two
    // in all.
    state->setNextRefreshAt(next);
    state->setIsRefreshing(true);
    EXPECT_EQ(refresh.count(), 2);
    EXPECT_EQ(operations.nextRefreshAt(), next);
    EXPECT_TRUE(operations.isRefreshing());

    // These setters pass straight through to the state.
    operations.setLastError("Something went wrong.");
    EXPECT_EQ(state->lastError(), "Something went wrong.");
    operations.setMenuBarDisplayMode(MenuBarDisplayMode::mtdAndBalance);
    EXPECT_EQ(state->menuBarDisplayMode(), MenuBarDisplayMode::mtdAndBalance);
}

TEST_F(AppSettingsOperationsTest, WithoutARegistrarLiveUpdatesHaveNothingToDo) {
    // With no registrar there is no state and no token, deregistering reports success, and
    // registering never asks the token source.
    EXPECT_EQ(operations.pushRegistrationState(), std::nullopt);
    EXPECT_FALSE(operations.hasPushDeviceToken());
    EXPECT_TRUE(await(operations.deregisterDevice()));
    operations.registerForRemoteNotifications();
    operations.forgetPushDeviceToken();
    operations.setPushRegistrationState(PushRegistrationState::registered());
    EXPECT_EQ(tokens.requests, 0);
}

TEST_F(AppSettingsOperationsTest, ATokenFromThePlatformReachesTheRegistrarAndForgettingClearsItEverywhere) {
    const auto registrar = makeRegistrar();
    QSignalSpy push(&operations, &SettingsOperations::pushRegistrationChanged);
    // The registrar is attached through the state, and the operations read it from there.
    state->setPushRegistrar(registrar.get());
    EXPECT_EQ(push.count(), 1) << "attaching the registrar changes what the form shows";
    EXPECT_EQ(operations.pushRegistrationState(), PushRegistrationState::notRegistered());

    operations.registerForRemoteNotifications();
    ASSERT_EQ(tokens.requests, 1);
    // The raw bytes reach the push context as hex text, so later requests carry the token.
    tokens.give(std::string("\xde\xad\xbe\xef", 4));
    EXPECT_TRUE(operations.hasPushDeviceToken());
    EXPECT_EQ(registrar->context()->deviceToken(), "deadbeef");
    EXPECT_GE(push.count(), 2);

    // Forgetting clears the token both in the operations and in the context.
    operations.forgetPushDeviceToken();
    EXPECT_FALSE(operations.hasPushDeviceToken());
    EXPECT_EQ(registrar->context()->deviceToken(), std::nullopt) << "requests no longer carry the token";

    const PushRegistrationState failed = PushRegistrationState::failed("Couldn't turn on live updates. It'll retry.");
    // A state set directly is read back unchanged.
    operations.setPushRegistrationState(failed);
    EXPECT_EQ(operations.pushRegistrationState(), failed);
    EXPECT_TRUE(await(operations.deregisterDevice())) << "no token: nothing to delete";

    operations.registerForRemoteNotifications();
    // A refusal from the platform becomes the registrar's fixed failure message.
    tokens.refuse();
    EXPECT_EQ(operations.pushRegistrationState(),
              PushRegistrationState::failed(std::string(PushRegistrar::tokenRefusedMessage)));
}

TEST_F(AppSettingsOperationsTest, TheUpdateChannelAnswersForItself) {
    EXPECT_FALSE(operations.updateChannelIsAvailable()) << "the Linux channel has no updates";
    AvailableChannel channel;
    // A second operations object on the same state and token source, with a channel that has
    // updates.
    AppSettingsOperations withUpdates(*state, tokens, channel);
    EXPECT_TRUE(withUpdates.updateChannelIsAvailable());
    // The setting is forwarded to the channel and then read back from it.
    withUpdates.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(channel.automatic);
    EXPECT_TRUE(withUpdates.automaticallyChecksForUpdates());
}

}  // namespace
}  // namespace outlayer
