/*
 * Implements the settings operations by forwarding to the application state, its current push
 * registrar, a push token source and an update channel. The constructor relays several state
 * signals as the broader credentialsChanged and refreshStateChanged signals, so listeners re-read
 * every value rather than learning which one changed. Because the state can swap its registrar at
 * any time, every registrar call looks it up afresh. Registrar signals are followed through two
 * stored connections, which attachRegistrar replaces on each swap.
 */
#include "Outlayer/shell/AppSettingsOperations.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/PushRegistrar.h"
#include "Outlayer/app/UpdateChannel.h"

#include <QPointer>

namespace outlayer {

AppSettingsOperations::AppSettingsOperations(AppState& appState, PushTokenSource& tokenSource, UpdateChannel& updater,
                                             QObject* parent)
    : SettingsOperations(parent), appState_(appState), tokenSource_(tokenSource), updater_(updater) {
    // Key presence, vault presence and removal-in-flight all collapse into one signal.
    for (const auto changed : {&AppState::apiKeyPresenceChanged, &AppState::vaultPasswordPresenceChanged,
                               &AppState::credentialRemovalInFlightChanged}) {
        connect(&appState_, changed, this, &SettingsOperations::credentialsChanged);
    }
    for (const auto changed : {&AppState::isRefreshingChanged, &AppState::nextRefreshAtChanged}) {
        connect(&appState_, changed, this, &SettingsOperations::refreshStateChanged);
    }
    // Reconnects before emitting, so listeners reading the registrar's state in response already
    // follow the new one.
    connect(&appState_, &AppState::pushRegistrarChanged, this, [this] {
        attachRegistrar();
        emit pushRegistrationChanged();
    });
    // Covers a registrar set before this object existed; otherwise it would be followed only after
    // the next swap.
    attachRegistrar();
}

AppSettingsOperations::~AppSettingsOperations() = default;

void AppSettingsOperations::attachRegistrar() {
    // Drops the links to the previous registrar first, so a replaced one can no longer emit
    // through this object; with no new registrar both stay disconnected.
    disconnect(registrarState_);
    disconnect(registrarToken_);
    if (PushRegistrar* registrar = appState_.pushRegistrar()) {
        registrarState_ =
            connect(registrar, &PushRegistrar::stateChanged, this, &SettingsOperations::pushRegistrationChanged);
        registrarToken_ =
            connect(registrar, &PushRegistrar::deviceTokenChanged, this, &SettingsOperations::pushRegistrationChanged);
    }
}

// The base URL and secret operations pass through to the state unchanged, returning its own
// sentences and tasks.
SettingsOperations::Sentence AppSettingsOperations::applyBaseURL(const std::string& text) {
    return appState_.applyBaseURL(text);
}

QCoro::Task<SettingsOperations::Sentence> AppSettingsOperations::probeBaseURL(std::string text, std::stop_token stop) {
    return appState_.probeBaseURL(std::move(text), std::move(stop));
}

QCoro::Task<> AppSettingsOperations::saveBaseURL(std::string text) { return appState_.saveBaseURL(std::move(text)); }

QCoro::Task<SettingsOperations::Sentence> AppSettingsOperations::saveAPIKey(std::string key) {
    return appState_.saveAPIKey(std::move(key));
}

QCoro::Task<SettingsOperations::Sentence> AppSettingsOperations::saveVaultPassword(std::string password) {
    return appState_.saveVaultPassword(std::move(password));
}

QCoro::Task<SettingsOperations::Sentence> AppSettingsOperations::clearAPIKey() { return appState_.clearAPIKey(); }

QCoro::Task<SettingsOperations::Sentence> AppSettingsOperations::clearVaultPassword() {
    return appState_.clearVaultPassword();
}

SecretPresence AppSettingsOperations::apiKeyPresence() const { return appState_.apiKeyPresence(); }

SecretPresence AppSettingsOperations::vaultPasswordPresence() const { return appState_.vaultPasswordPresence(); }

bool AppSettingsOperations::credentialRemovalInFlight() const { return appState_.credentialRemovalInFlight(); }

void AppSettingsOperations::setMenuBarDisplayMode(MenuBarDisplayMode mode) { appState_.setMenuBarDisplayMode(mode); }

// Empty means there is no registrar, which is distinct from any state a registrar reports.
std::optional<PushRegistrationState> AppSettingsOperations::pushRegistrationState() const {
    if (const PushRegistrar* registrar = appState_.pushRegistrar()) {
        return registrar->state();
    }
    return std::nullopt;
}

// False both without a registrar and when it holds no token.
bool AppSettingsOperations::hasPushDeviceToken() const {
    const PushRegistrar* registrar = appState_.pushRegistrar();
    return registrar != nullptr && registrar->deviceToken().has_value();
}

QCoro::Task<bool> AppSettingsOperations::deregisterDevice() {
    // The registrar is looked up again after the wait: it may be gone by then.
    QPointer<PushRegistrar> registrar(appState_.pushRegistrar());
    if (!registrar) {
        // With no registrar there is nothing to deregister, so it reports success.
        co_return true;
    }
    co_return co_await registrar->deregisterDevice();
}

void AppSettingsOperations::forgetPushDeviceToken() {
    if (PushRegistrar* registrar = appState_.pushRegistrar()) {
        // The token is cleared both in the registrar's context and in the registrar itself, so
        // neither keeps the old one.
        registrar->context()->setDeviceToken(std::nullopt);
        registrar->setDeviceToken(std::nullopt);
    }
}

void AppSettingsOperations::setPushRegistrationState(const PushRegistrationState& state) {
    if (PushRegistrar* registrar = appState_.pushRegistrar()) {
        // Does nothing without a registrar.
        registrar->setState(state);
    }
}

void AppSettingsOperations::registerForRemoteNotifications() {
    // The handlers capture a guarded pointer, so a token or refusal that arrives after the
    // registrar is gone is dropped.
    QPointer<PushRegistrar> registrar(appState_.pushRegistrar());
    if (!registrar) {
        // Without a registrar no token is requested at all.
        return;
    }
    tokenSource_.requestToken(PushTokenSource::Handlers{
        .received =
            [registrar](std::string_view tokenBytes) {
                if (registrar) {
                    registrar->acceptDeviceToken(tokenBytes);
                }
            },
        .refused =
            [registrar] {
                if (registrar) {
                    registrar->deviceTokenRefused();
                }
            },
    });
}

// Update settings go straight to the channel given at construction, not through the state.
bool AppSettingsOperations::updateChannelIsAvailable() const { return updater_.isAvailable(); }

bool AppSettingsOperations::automaticallyChecksForUpdates() const { return updater_.automaticallyChecksForUpdates(); }

void AppSettingsOperations::setAutomaticallyChecksForUpdates(bool enabled) {
    updater_.setAutomaticallyChecksForUpdates(enabled);
}

bool AppSettingsOperations::isRefreshing() const { return appState_.isRefreshing(); }

std::optional<SettingsOperations::TimePoint> AppSettingsOperations::nextRefreshAt() const {
    return appState_.nextRefreshAt();
}

void AppSettingsOperations::scheduleChanged() {
    // The hook may be empty, in which case a schedule change triggers nothing here.
    if (const std::function<void()>& action = appState_.onScheduleChanged()) {
        action();
    }
}

void AppSettingsOperations::setLastError(std::optional<std::string> sentence) {
    appState_.setLastError(std::move(sentence));
}

}  // namespace outlayer
