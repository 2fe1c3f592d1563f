#pragma once

#include "OutlayerKit/net/DevicePushContext.h"
#include "OutlayerKit/net/HTTPTransport.h"
#include "OutlayerKit/storage/PendingDeviceCleanup.h"
#include "OutlayerKit/storage/SecretRead.h"
#include "OutlayerKit/storage/SecretsStore.h"
#include "OutlayerKit/storage/SettingsStore.h"
#include "OutlayerUI/push/ApsEnvironment.h"
#include "OutlayerUI/push/PushRegistrationState.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace outlayer {

// Where device tokens for push notifications come from. The platform answers a request later, on the
// GUI thread, with a token or a refusal, or never answers at all.
class PushTokenSource {
public:
    struct Handlers {
        // The token's raw bytes.
        std::function<void(std::string_view tokenBytes)> received;
        std::function<void()> refused;
    };

    virtual ~PushTokenSource() = default;
    virtual void requestToken(Handlers handlers) = 0;
};

// Linux desktops have no push service: a request is never answered, so no device is registered and
// live updates stay off. The application still updates when it is opened and on schedule.
class NoPushTokenSource final : public PushTokenSource {
public:
    void requestToken(Handlers) override {}
};

// The build's push world. Linux builds carry no push entitlement, so it cannot be told.
std::optional<ApsEnvironment> linuxPushEnvironment();

class RegistrationTask;

// Tells the service about this computer's push device token: registers it under the current API key,
// deletes the registration before the key is replaced or removed, and remembers a deletion that
// failed so that it is retried at the next start. Its state is what the Live Updates section shows.
//
// GUI thread only. Registrations run one after another in the order they were started; a result is
// applied only while no later registration or deregistration has begun (`generation`). Nothing fails
// out of it: registration failures become `state`, deregistration failures a pending cleanup record.
class PushRegistrar final : public QObject {
    Q_OBJECT

public:
    using Environment = std::function<std::optional<ApsEnvironment>()>;

    static constexpr std::string_view noPushWorldMessage =
        "Live updates aren't available in this build — Outlayer will still update when you open it.";
    static constexpr std::string_view baseURLRejectedMessage = "Fix the base URL to enable updates.";
    static constexpr std::string_view registrationFailedMessage = "Couldn't turn on live updates. It'll retry.";
    static constexpr std::string_view tokenRefusedMessage =
        "Push isn't available right now — Outlayer will still update when you open it.";

    // `transport` is the plain one, without the device header. `deviceRegistrationEnabled` is false
    // for an unrecognized build, which never registers.
    PushRegistrar(std::shared_ptr<SecretsStore> secretsStore, std::shared_ptr<SettingsStore> settingsStore,
                  std::shared_ptr<const HTTPTransport> transport, std::shared_ptr<DevicePushContext> context,
                  std::string bundleID, Environment environment, bool deviceRegistrationEnabled,
                  QObject* parent = nullptr);
    ~PushRegistrar() override;

    PushRegistrar(const PushRegistrar&) = delete;
    PushRegistrar& operator=(const PushRegistrar&) = delete;

    const PushRegistrationState& state() const;
    void setState(PushRegistrationState state);

    // Two lower-case hexadecimal digits per byte of the platform's token.
    const std::optional<std::string>& deviceToken() const;
    void setDeviceToken(std::optional<std::string> token);

    std::int64_t generation() const;
    // Whether a registration was started and not yet replaced or cleared by a deregistration.
    bool hasInFlightRegistration() const;

    const std::shared_ptr<DevicePushContext>& context() const;
    const std::string& bundleID() const;
    bool deviceRegistrationEnabled() const;

    // The token as text: two lower-case hexadecimal digits per byte.
    static std::string tokenText(std::string_view tokenBytes);

    // The platform's answers to a token request. A token becomes `deviceToken` and the context's
    // token, the state pending, and a registration is attempted; a refusal clears the token and
    // says push is not available now.
    void acceptDeviceToken(std::string_view tokenBytes);
    void deviceTokenRefused();

    // Checks the preconditions and, when they hold, starts a registration; returns at once.
    void registerDeviceIfPossible();

    // Ends any registration and deletes the device's registration on the service. True when nothing
    // is left to do; false when the deletion failed and was recorded for the next start.
    QCoro::Task<bool> deregisterDevice();

    // Retries a recorded deletion with the current key, against the recorded base URL. Once at start.
    QCoro::Task<> retryPendingDeviceCleanup();

    // Whether a stored cleanup record may be acted on: it comes from the settings file, and its token
    // goes into a request path and its base URL receives the API key.
    static bool isActionable(const PendingDeviceCleanup& record);

    // Ends every service call in flight, now and from now on (at exit, before the pool is drained).
    void cancelInFlightWork();

signals:
    void stateChanged();
    void deviceTokenChanged();
    void generationChanged();
    void inFlightRegistrationChanged();

private:
    SecretRead readAPIKey() const;
    // The same, blocking, for the background pool.
    static SecretRead readAPIKeyFrom(SecretsStore& store);
    std::int64_t advanceGeneration();
    // DELETE of the token's registration; true when the service confirmed it.
    QCoro::Task<bool> sendDeletion(std::string baseURL, std::string apiKey, std::string token);
    void setInFlightRegistration(std::shared_ptr<RegistrationTask> task);
    // Sends one registration after the previous one ended; applies its result while still current.
    QCoro::Task<> runRegistration(std::shared_ptr<RegistrationTask> previous, std::shared_ptr<RegistrationTask> own,
                                  std::string baseURL, std::string apiKey, std::string token, std::string environment,
                                  std::int64_t generation);

    PushRegistrationState state_ = PushRegistrationState::notRegistered();
    std::optional<std::string> deviceToken_;
    std::int64_t generation_ = 0;
    std::shared_ptr<RegistrationTask> inFlightRegistration_;

    const std::shared_ptr<SecretsStore> secretsStore_;
    const std::shared_ptr<SettingsStore> settingsStore_;
    const std::shared_ptr<const HTTPTransport> transport_;
    const std::shared_ptr<DevicePushContext> context_;
    const std::string bundleID_;
    const Environment environment_;
    const bool deviceRegistrationEnabled_;
    std::stop_source inFlight_;
};

}  // namespace outlayer
