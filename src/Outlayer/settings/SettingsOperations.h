#pragma once

#include "OutlayerKit/storage/MenuBarDisplayMode.h"
#include "OutlayerUI/config/SecretPresence.h"
#include "OutlayerUI/push/PushRegistrationState.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace outlayer {

// What the settings window needs of the application's state: its settings operations and the few
// observable values it shows. The application state implements it; tests use a fake. Everything is
// called on the main thread. An operation that answers a sentence answers nothing on success; a
// sentence is the failure to show, as it stands.
class SettingsOperations : public QObject {
    Q_OBJECT

public:
    using Sentence = std::optional<std::string>;
    using TimePoint = std::chrono::system_clock::time_point;

    using QObject::QObject;
    ~SettingsOperations() override = default;

    // Account and vault.
    // Trims, validates and (when it differs from the stored one) stores the base URL; never asks the
    // service.
    virtual Sentence applyBaseURL(const std::string& text) = 0;
    // Asks the service at that URL with the saved API key; stores nothing. A fired token ends the
    // question early, and then it answers nothing.
    virtual QCoro::Task<Sentence> probeBaseURL(std::string text, std::stop_token stop) = 0;
    // Stores the URL and reloads the dashboard.
    virtual QCoro::Task<> saveBaseURL(std::string text) = 0;
    virtual QCoro::Task<Sentence> saveAPIKey(std::string key) = 0;
    virtual QCoro::Task<Sentence> saveVaultPassword(std::string password) = 0;
    // Removes the saved API key, the vault password and this computer's spend figures.
    virtual QCoro::Task<Sentence> clearAPIKey() = 0;
    virtual QCoro::Task<Sentence> clearVaultPassword() = 0;
    virtual SecretPresence apiKeyPresence() const = 0;
    virtual SecretPresence vaultPasswordPresence() const = 0;
    virtual bool credentialRemovalInFlight() const = 0;

    // Menu bar: stores the mode and redraws the status item's title.
    virtual void setMenuBarDisplayMode(MenuBarDisplayMode mode) = 0;

    // Live updates. No state means no push registrar is attached.
    virtual std::optional<PushRegistrationState> pushRegistrationState() const = 0;
    virtual bool hasPushDeviceToken() const = 0;
    // Deletes this computer's registration at the service (a failure is kept for a later retry);
    // true when nothing is left to do.
    virtual QCoro::Task<bool> deregisterDevice() = 0;
    // Forgets the device token, in the registrar and in the context the requests carry.
    virtual void forgetPushDeviceToken() = 0;
    virtual void setPushRegistrationState(const PushRegistrationState& state) = 0;
    // Asks the platform for a device token again.
    virtual void registerForRemoteNotifications() = 0;

    // The update channel.
    virtual bool updateChannelIsAvailable() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;

    // Refresh.
    virtual bool isRefreshing() const = 0;
    virtual std::optional<TimePoint> nextRefreshAt() const = 0;
    // The stored schedules changed: the scheduler evaluates them again and re-arms its timer.
    virtual void scheduleChanged() = 0;
    // The application's current error, shown to the user.
    virtual void setLastError(std::optional<std::string> sentence) = 0;

signals:
    // apiKeyPresence, vaultPasswordPresence or credentialRemovalInFlight changed.
    void credentialsChanged();
    // pushRegistrationState or hasPushDeviceToken changed.
    void pushRegistrationChanged();
    // isRefreshing or nextRefreshAt changed.
    void refreshStateChanged();
};

}  // namespace outlayer
