/*
 * Keeps the push device token registered with the service and removes the registration on request.
 * A platform token arrives through acceptDeviceToken and is hex-encoded; registerDeviceIfPossible
 * checks its preconditions, advances the generation and starts runRegistration, which first waits
 * on the previous RegistrationTask so sends go out one at a time. Every blocking service or
 * keyring call goes through BackgroundWork::runBlocking with the inFlight_ token, so
 * cancelInFlightWork stops them together. The generation decides whether a finished registration
 * may still set the state, and deregisterDevice and retryPendingDeviceCleanup share sendDeletion
 * and the settings store's pending cleanup record.
 */
#include "Outlayer/app/PushRegistrar.h"

#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/api/BaseURLPolicy.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <coroutine>
#include <utility>
#include <vector>

namespace outlayer {

// One registration started by registerDeviceIfPossible: later registrations and deregistrations wait
// until it has ended. Its waiters resume from the event loop, never inside the finishing coroutine.
class RegistrationTask {
public:
    bool isFinished() const noexcept { return finished_; }

    // Marks the task finished before waking anyone, so any later awaiter passes straight through
    // await_ready; the waiter list is swapped out empty first, so each stored handle is resumed at
    // most once.
    void finish() {
        finished_ = true;
        for (std::coroutine_handle<> waiter : std::exchange(waiters_, {})) {
            // Queued on the application object, so each waiter resumes from the event loop after
            // the finishing coroutine has unwound through FinishOnExit, not nested inside it.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    auto operator co_await() noexcept {
        struct Awaiter {
            RegistrationTask* task;
            // An awaiter that arrives after finish never suspends; otherwise its handle is stored
            // until finish posts its resumption.
            bool await_ready() const noexcept { return task->finished_; }
            void await_suspend(std::coroutine_handle<> waiter) { task->waiters_.push_back(waiter); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    bool finished_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

namespace {

// Finishes the registration on every way out of its coroutine.
struct FinishOnExit {
    // Shared with inFlightRegistration_ and with any later registration or deregistration that
    // awaits it, so the task outlives this coroutine frame while they hold it.
    std::shared_ptr<RegistrationTask> task;
    // Runs when the frame is destroyed: on normal completion, on the early return when the
    // registrar is gone, or on an exception, so waiters are not left suspended.
    ~FinishOnExit() { task->finish(); }
};

// False for an empty string and for any upper-case or non-hex character; "ab01" passes, "AB01"
// does not, matching only what tokenText produces.
bool isLowerHex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::optional<ApsEnvironment> linuxPushEnvironment() { return apsEnvironmentFromEntitlement(std::nullopt); }

PushRegistrar::PushRegistrar(std::shared_ptr<SecretsStore> secretsStore, std::shared_ptr<SettingsStore> settingsStore,
                             std::shared_ptr<const HTTPTransport> transport, std::shared_ptr<DevicePushContext> context,
                             std::string bundleID, Environment environment, bool deviceRegistrationEnabled,
                             QObject* parent)
    : QObject(parent),
      secretsStore_(std::move(secretsStore)),
      settingsStore_(std::move(settingsStore)),
      transport_(std::move(transport)),
      context_(std::move(context)),
      bundleID_(std::move(bundleID)),
      environment_(std::move(environment)),
      deviceRegistrationEnabled_(deviceRegistrationEnabled) {
    // The registrar is confined to the GUI thread from construction on; the public accessors
    // assert the same.
    assertMainThread();
}

PushRegistrar::~PushRegistrar() = default;

const PushRegistrationState& PushRegistrar::state() const {
    assertMainThread();
    return state_;
}

// Signals go out only on an actual change, so setting the same state or token twice notifies
// nobody.
void PushRegistrar::setState(PushRegistrationState state) {
    assertMainThread();
    if (state_ == state) {
        return;
    }
    state_ = std::move(state);
    emit stateChanged();
}

const std::optional<std::string>& PushRegistrar::deviceToken() const {
    assertMainThread();
    return deviceToken_;
}

void PushRegistrar::setDeviceToken(std::optional<std::string> token) {
    assertMainThread();
    if (deviceToken_ == token) {
        return;
    }
    deviceToken_ = std::move(token);
    emit deviceTokenChanged();
}

std::int64_t PushRegistrar::generation() const {
    assertMainThread();
    return generation_;
}

bool PushRegistrar::hasInFlightRegistration() const {
    assertMainThread();
    return inFlightRegistration_ != nullptr;
}

const std::shared_ptr<DevicePushContext>& PushRegistrar::context() const { return context_; }
const std::string& PushRegistrar::bundleID() const { return bundleID_; }
bool PushRegistrar::deviceRegistrationEnabled() const { return deviceRegistrationEnabled_; }

// Each call makes results pending from earlier registrations stale, since runRegistration compares
// its captured number with generation_ before applying.
std::int64_t PushRegistrar::advanceGeneration() {
    ++generation_;
    emit generationChanged();
    return generation_;
}

void PushRegistrar::setInFlightRegistration(std::shared_ptr<RegistrationTask> task) {
    if (inFlightRegistration_ == task) {
        return;
    }
    inFlightRegistration_ = std::move(task);
    emit inFlightRegistrationChanged();
}

// Each byte becomes two digits, high nibble first: for 0xAB, 0xAB >> 4 = 10 gives "a" and 0xAB &
// 0x0F = 11 gives "b", so bytes AB 01 become "ab01". Empty input gives an empty string.
std::string PushRegistrar::tokenText(std::string_view tokenBytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(tokenBytes.size() * 2);
    for (const char byte : tokenBytes) {
        const auto value = static_cast<unsigned char>(byte);
        // The cast to unsigned char keeps bytes above 0x7F from sign-extending into a negative
        // index.
        text.push_back(digits[value >> 4U]);
        text.push_back(digits[value & 0x0FU]);
    }
    return text;
}

// The context gets the token before the registrar's own copy, so it already holds it when
// deviceTokenChanged is emitted and the registration starts.
void PushRegistrar::acceptDeviceToken(std::string_view tokenBytes) {
    assertMainThread();
    std::string token = tokenText(tokenBytes);
    context_->setDeviceToken(token);
    setDeviceToken(std::move(token));
    setState(PushRegistrationState::pending());
    registerDeviceIfPossible();
}

// Nothing is registered or deleted here; the token is cleared in both places and the state reports
// the refusal.
void PushRegistrar::deviceTokenRefused() {
    assertMainThread();
    context_->setDeviceToken(std::nullopt);
    setDeviceToken(std::nullopt);
    setState(PushRegistrationState::failed(std::string(tokenRefusedMessage)));
}

SecretRead PushRegistrar::readAPIKey() const { return readAPIKeyFrom(*secretsStore_); }

// Static and touching only the store, so it can run on a pool thread; an empty key counts as
// absent, and an exception from the store is kept in the result instead of thrown.
SecretRead PushRegistrar::readAPIKeyFrom(SecretsStore& store) {
    try {
        std::optional<std::string> key = store.read(SecretItem::apiKey);
        if (!key || key->empty()) {
            return SecretRead::absent();
        }
        return SecretRead::present(std::move(*key));
    } catch (...) {
        return SecretRead::failed(std::current_exception());
    }
}

// Each failed check sets the state without advancing the generation: a missing token or a disabled
// build returns silently, an unknown push environment or rejected base URL fails, and a missing
// key leaves the state pending.
void PushRegistrar::registerDeviceIfPossible() {
    assertMainThread();
    if (!deviceToken_ || !deviceRegistrationEnabled_) {
        return;
    }
    const std::optional<ApsEnvironment> environment = environment_();
    if (!environment) {
        // Once per process: the build does not change while it runs.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true)) {
            logPushEntitlementUnreadable();
        }
        setState(PushRegistrationState::failed(std::string(noPushWorldMessage)));
        return;
    }
    // Read synchronously on the GUI thread, unlike deregisterDevice, which reads the key on the
    // pool.
    SecretRead apiKey = readAPIKey();
    if (apiKey.kind() != SecretRead::Kind::present) {
        setState(PushRegistrationState::pending());  // waits until a key is saved
        return;
    }
    if (BaseURLPolicy::validationError(settingsStore_->baseURL())) {
        setState(PushRegistrationState::failed(std::string(baseURLRejectedMessage)));
        return;
    }
    // Advanced before the new task replaces the old, so a registration still running sees a stale
    // generation and drops its result.
    const std::int64_t generation = advanceGeneration();
    // Kept as the predecessor to wait on, chaining sends in start order: with A then B started, B
    // sends only once A has finished.
    std::shared_ptr<RegistrationTask> previous = inFlightRegistration_;
    auto own = std::make_shared<RegistrationTask>();
    setInFlightRegistration(own);
    // Started here; it runs up to its first wait and goes on from the event loop.
    runRegistration(std::move(previous), std::move(own), BaseURLPolicy::trimmed(settingsStore_->baseURL()),
                    std::string(apiKey.text()), *deviceToken_, std::string(rawValue(*environment)), generation);
}

QCoro::Task<> PushRegistrar::runRegistration(std::shared_ptr<RegistrationTask> previous,
                                             std::shared_ptr<RegistrationTask> own, std::string baseURL,
                                             std::string apiKey, std::string token, std::string environment,
                                             std::int64_t generation) {
    // Declared before the first suspension, so own is finished on every exit, including a return
    // while still waiting on previous.
    const FinishOnExit finishing{own};
    // The registrar can be destroyed while this coroutine is suspended; the QPointer turns null
    // then, and each resumption checks it before touching members.
    QPointer<PushRegistrar> self(this);
    if (previous) {
        co_await *previous;
        if (!self) {
            co_return;
        }
    }
    auto client = std::make_shared<const APIClient>(baseURL, std::move(apiKey), transport_);
    // The lambda owns copies of the client pointer, token, bundle ID and environment, so the pool
    // thread never reaches back into the registrar.
    auto send = [client, token = std::move(token), bundleID = bundleID_,
                 environment = std::move(environment)](std::stop_token stop) {
        client->registerDevice(token, bundleID, environment, stop);
    };
    std::optional<PushRegistrationState> result;
    try {
        co_await BackgroundWork::runBlocking(inFlight_.get_token(), std::move(send));
        result = PushRegistrationState::registered();
    } catch (const APIError& error) {
        // Only an HTTP status of exactly 409 becomes conflict; any other APIError, and any other
        // exception below, becomes the generic retry message.
        result = error.errorCase() == APIError::Case::status && error.statusCode() == 409
                     ? PushRegistrationState::conflict()
                                           : PushRegistrationState::failed(std::string(registrationFailedMessage));
    } catch (...) {
        result = PushRegistrationState::failed(std::string(registrationFailedMessage));
    }
    // Dropped both when the registrar is gone and when another registration or a deregistration
    // advanced the generation during the send.
    if (!self || generation_ != generation) {
        co_return;  // a later registration or a deregistration began meanwhile
    }
    setState(std::move(*result));
}

// Ends the registration, advances the generation, reads the key on the pool, and deletes only when
// token, key and base URL still hold after that wait; a failed deletion leaves a cleanup record.
QCoro::Task<bool> PushRegistrar::deregisterDevice() {
    assertMainThread();
    QPointer<PushRegistrar> self(this);
    // The local copy keeps the task alive during the wait even if inFlightRegistration_ is
    // replaced meanwhile.
    if (std::shared_ptr<RegistrationTask> inFlight = inFlightRegistration_) {
        co_await *inFlight;
        if (!self) {
            co_return false;
        }
        setInFlightRegistration(nullptr);
    }
    // Advanced even without a token, so a registration started during the wait above no longer
    // applies its result.
    advanceGeneration();
    if (!deviceToken_) {
        co_return true;  // nothing this registrar could delete, and no reason to ask the keyring
    }
    // The keyring answers on the pool: a slow one never holds up the GUI thread.
    auto read = [store = secretsStore_](std::stop_token) { return readAPIKeyFrom(*store); };
    // The store is captured by shared_ptr, so the pool thread keeps it alive even if the registrar
    // is destroyed.
    const SecretRead apiKey = co_await BackgroundWork::runBlocking(inFlight_.get_token(), std::move(read));
    if (!self) {
        co_return false;
    }
    const std::string baseURL = BaseURLPolicy::trimmed(settingsStore_->baseURL());
    // Checked again after the wait: the token may have been refused or the base URL changed while
    // the keyring answered.
    if (!deviceToken_ || apiKey.kind() != SecretRead::Kind::present || BaseURLPolicy::validationError(baseURL)) {
        co_return true;  // nothing this registrar could delete
    }
    // Copied before the next wait, so the deletion and the cleanup record use the same token even
    // if deviceToken_ changes.
    const std::string token = *deviceToken_;
    const bool deleted = co_await sendDeletion(baseURL, std::string(apiKey.text()), token);
    if (!self) {
        co_return deleted;
    }
    if (deleted) {
        settingsStore_->setPendingDeviceCleanup(std::nullopt);
        co_return true;
    }
    // Only a fingerprint of the key is stored; retryPendingDeviceCleanup deletes only when the
    // current key has the same fingerprint.
    settingsStore_->setPendingDeviceCleanup(
        PendingDeviceCleanup{baseURL, token, PendingDeviceCleanup::fingerprint(apiKey.text())});
    logDeviceDeregistrationFailed(true);
    co_return false;
}

// Any exception from the call, of any kind, becomes false; callers learn only whether the service
// confirmed the deletion.
QCoro::Task<bool> PushRegistrar::sendDeletion(std::string baseURL, std::string apiKey, std::string token) {
    auto client = std::make_shared<const APIClient>(std::move(baseURL), std::move(apiKey), transport_);
    auto remove = [client, token = std::move(token)](std::stop_token stop) { client->unregisterDevice(token, stop); };
    try {
        co_await BackgroundWork::runBlocking(inFlight_.get_token(), std::move(remove));
        co_return true;
    } catch (...) {
        co_return false;
    }
}

bool PushRegistrar::isActionable(const PendingDeviceCleanup& record) {
    return isLowerHex(record.token) && !BaseURLPolicy::validationError(record.baseURL);
}

QCoro::Task<> PushRegistrar::retryPendingDeviceCleanup() {
    assertMainThread();
    QPointer<PushRegistrar> self(this);
    const std::optional<PendingDeviceCleanup> record = settingsStore_->pendingDeviceCleanup();
    if (!record) {
        co_return;
    }
    if (!isActionable(*record)) {
        // The settings file is outside input: a record this code could not have written is dropped.
        settingsStore_->setPendingDeviceCleanup(std::nullopt);
        co_return;
    }
    const SecretRead apiKey = readAPIKey();
    if (apiKey.kind() != SecretRead::Kind::present ||
        PendingDeviceCleanup::fingerprint(apiKey.text()) != record->apiKeyFingerprint) {
        // The owner can no longer be proven; another account's registration is never deleted.
        settingsStore_->setPendingDeviceCleanup(std::nullopt);
        co_return;
    }
    // Sent to the recorded base URL rather than the current setting, with the recorded token.
    const bool deleted =
        co_await sendDeletion(BaseURLPolicy::trimmed(record->baseURL), std::string(apiKey.text()), record->token);
    if (!self) {
        co_return;
    }
    // On failure the record is left as it was for the next start; when the registrar is gone
    // nothing is written.
    if (deleted) {
        settingsStore_->setPendingDeviceCleanup(std::nullopt);
    } else {
        logDeviceDeregistrationFailed(true);
    }
}

// A std::stop_source stays stopped once requested, so every runBlocking call started afterwards
// also gets a stopped token; nothing resets inFlight_.
void PushRegistrar::cancelInFlightWork() {
    assertMainThread();
    inFlight_.request_stop();
}

}  // namespace outlayer
