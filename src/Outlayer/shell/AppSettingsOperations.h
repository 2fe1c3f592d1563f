#pragma once

#include "Outlayer/settings/SettingsOperations.h"

#include <QMetaObject>

namespace outlayer {

class AppState;
class PushTokenSource;
class UpdateChannel;

// The settings window's operations as the running application performs them: each call goes to the
// application state, the push registrar the state holds, the platform's token source or the update
// channel, and the state's change signals come back as the interface's three signals. Main thread
// only; the three collaborators outlive it.
class AppSettingsOperations final : public SettingsOperations {
    Q_OBJECT

public:
    AppSettingsOperations(AppState& appState, PushTokenSource& tokenSource, UpdateChannel& updater,
                          QObject* parent = nullptr);
    ~AppSettingsOperations() override;

    Sentence applyBaseURL(const std::string& text) override;
    QCoro::Task<Sentence> probeBaseURL(std::string text, std::stop_token stop) override;
    QCoro::Task<> saveBaseURL(std::string text) override;
    QCoro::Task<Sentence> saveAPIKey(std::string key) override;
    QCoro::Task<Sentence> saveVaultPassword(std::string password) override;
    QCoro::Task<Sentence> clearAPIKey() override;
    QCoro::Task<Sentence> clearVaultPassword() override;
    SecretPresence apiKeyPresence() const override;
    SecretPresence vaultPasswordPresence() const override;
    bool credentialRemovalInFlight() const override;

    void setMenuBarDisplayMode(MenuBarDisplayMode mode) override;

    std::optional<PushRegistrationState> pushRegistrationState() const override;
    bool hasPushDeviceToken() const override;
    QCoro::Task<bool> deregisterDevice() override;
    void forgetPushDeviceToken() override;
    void setPushRegistrationState(const PushRegistrationState& state) override;
    void registerForRemoteNotifications() override;

    bool updateChannelIsAvailable() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;

    bool isRefreshing() const override;
    std::optional<TimePoint> nextRefreshAt() const override;
    void scheduleChanged() override;
    void setLastError(std::optional<std::string> sentence) override;

private:
    // Follows the registrar the state holds now.
    void attachRegistrar();

    AppState& appState_;
    PushTokenSource& tokenSource_;
    UpdateChannel& updater_;
    QMetaObject::Connection registrarState_;
    QMetaObject::Connection registrarToken_;
};

}  // namespace outlayer
