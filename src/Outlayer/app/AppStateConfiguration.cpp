// Reading the two secrets into the configuration state, building service clients, and reporting
// keyring failures without flooding the crash-report service.
#include "Outlayer/app/AppState.h"

#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/api/BaseURLPolicy.h"
#include "OutlayerKit/diagnostics/AppLogEvent.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/diagnostics/KeychainPassOutcome.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"
#include "OutlayerKit/diagnostics/SecretOperationRoute.h"
#include "OutlayerUI/config/ConfigStateResolver.h"

#include <utility>

namespace outlayer {

// Stored but empty bytes count as absent, the same as no entry. Any exception from the store
// becomes a failed read, so the pool task itself does not throw.
SecretRead AppState::fetchSecret(SecretsStore& store, SecretItem item) {
    try {
        std::optional<SecretBytes> secret = store.readBytes(item);
        if (secret && !secret->empty()) {
            return SecretRead::present(std::move(*secret));
        }
        return SecretRead::absent();
    } catch (...) {
        return SecretRead::failed(std::current_exception());
    }
}

// Tests existence only. A present result carries empty bytes, so its value must not be used as the
// secret.
SecretRead AppState::checkSecret(SecretsStore& store, SecretItem item) {
    try {
        return store.contains(item) ? SecretRead::present(SecretBytes{}) : SecretRead::absent();
    } catch (...) {
        return SecretRead::failed(std::current_exception());
    }
}

QCoro::Task<SecretRead> AppState::readSecret(SecretItem item) {
    assertMainThread();
    // Captures the store pointer and the item rather than this, so the pool lambda touches no
    // member of the state.
    auto fetch = [store = secretsStore_, item](std::stop_token) { return fetchSecret(*store, item); };
    co_return co_await BackgroundWork::runBlocking(inFlight_.get_token(), std::move(fetch));
}

QCoro::Task<AppState::KeychainPass> AppState::recomputeConfigState() {
    assertMainThread();
    QPointer<AppState> self(this);
    // Each pass takes a new number, and only the pass holding the newest number writes the state.
    // configPassesInFlight_ counts the passes still waiting on the keyring.
    const std::int64_t generation = ++configPassGeneration_;
    ++configPassesInFlight_;
    KeychainPass pass;
    pass.screenLocked = screenLocked();
    auto check = [store = secretsStore_](std::stop_token) {
        std::vector<SecretRead> reads;
        reads.push_back(checkSecret(*store, SecretItem::apiKey));
        reads.push_back(checkSecret(*store, SecretItem::vaultPassword));
        return reads;
    };
    pass.reads = co_await BackgroundWork::runBlocking(inFlight_.get_token(), std::move(check));
    if (!self) {
        co_return pass;
    }
    --configPassesInFlight_;
    // Pass A takes 4, and pass B then starts and takes 5. When A returns, 4 != 5, so A leaves the
    // state for B, and its reads are still returned to the caller.
    if (generation != configPassGeneration_) {
        co_return pass;  // a newer pass started meanwhile and decides
    }
    const ConfigState previous = configState_;
    const ConfigStateResolver::ConfigPass resolved =
        ConfigStateResolver::resolve(pass.reads[0], pass.reads[1], pass.screenLocked);
    setConfigState(resolved.configState);
    setAPIKeyPresence(resolved.apiKeyPresence);
    setVaultPasswordPresence(resolved.vaultPasswordPresence);
    if (!(configState_ == previous)) {
        logConfigStateChange(previous.logCode(), configState_.logCode());
    }
    emit configurationPassEnded();
    co_return pass;
}

QCoro::Task<> AppState::runConfigurationPass() {
    assertMainThread();
    QPointer<AppState> self(this);
    QCoro::Task<KeychainPass> recomputing = recomputeConfigState();
    // Read after recomputeConfigState is called, so it holds that pass's number. Telemetry is then
    // reported only when no newer pass began during the wait.
    const std::int64_t generation = configPassGeneration_;
    const KeychainPass pass = co_await std::move(recomputing);
    if (self && generation == configPassGeneration_) {
        reportKeychainTelemetry(pass.reads, pass.screenLocked, KeychainOccasion::refreshConfigState());
    }
}

// Starts a pass and does not wait for it. The request is dropped while any pass is still waiting
// on the keyring.
void AppState::requestConfigurationPass() {
    assertMainThread();
    if (configPassesInFlight_ > 0) {
        return;  // its result is as fresh as this request needs
    }
    QCoro::connect(runConfigurationPass(), this, [] {});
}

bool AppState::configurationPassInFlight() const {
    assertMainThread();
    return configPassesInFlight_ > 0;
}

// Stops at the first missing item or the first keyring failure, checking the API key first. Both
// items must be present for ready().
QCoro::Task<AutoRefreshReadiness> AppState::secretsPresent() {
    assertMainThread();
    // The vault password is not checked when the key is missing: nothing asks the keyring more than
    // needed.
    auto check = [store = secretsStore_](std::stop_token) {
        for (const SecretItem item : {SecretItem{SecretItem::apiKey}, SecretItem{SecretItem::vaultPassword}}) {
            try {
                if (!store->contains(item)) {
                    return AutoRefreshReadiness::missingSecrets();
                }
            } catch (...) {
                return AutoRefreshReadiness::keychainUnavailable(std::current_exception());
            }
        }
        return AutoRefreshReadiness::ready();
    };
    co_return co_await BackgroundWork::runBlocking(inFlight_.get_token(), std::move(check));
}

// Returns either a baseURLRejected case or the trimmed stored URL. A rejection always sets the
// error and the warning. The gate is copied, asked and stored back through the setter, and it
// decides whether this rejected value is logged. An accepted URL resets the gate, so a later
// rejection can be logged again.
CredentialGate::BaseURLCheck AppState::validatedBaseURL() {
    assertMainThread();
    const std::string stored = settingsStore_->baseURL();
    if (std::optional<std::string> reason = BaseURLPolicy::validationError(stored)) {
        setLastError("Base URL rejected: " + *reason);
        setRunLevelWarning(true);
        BaseURLRejectionGate gate = baseURLRejection_;
        const bool report = gate.shouldReport(stored);
        setBaseURLRejection(std::move(gate));
        if (report) {
            recordLifecycleEvent(AppLogEvent::baseURLRejected(*reason));
        }
        return ClientUnavailable::baseURLRejected(std::move(*reason));
    }
    setBaseURLRejection(BaseURLRejectionGate{});
    // The policy accepted the text trimmed; a client built on the untrimmed text would put the
    // white space into every request's address.
    return BaseURLPolicy::trimmed(stored);
}

QCoro::Task<AppState::ClientOrUnavailable> AppState::makeAPIClient() {
    assertMainThread();
    QPointer<AppState> self(this);
    // Validation runs before the keyring read, so a rejected URL sets its warning even when the
    // key read fails.
    const CredentialGate::BaseURLCheck baseURL = validatedBaseURL();
    QCoro::Task<SecretRead> reading = readSecret(SecretItem::apiKey);
    const SecretRead apiKey = co_await std::move(reading);
    if (!self) {
        // The value goes unused, since the state is gone.
        co_return ClientUnavailable::needsAPIKey();  // nobody is left to use it
    }
    const bool locked = screenLocked();
    // The gate weighs the URL check, the key read and the lock state together. It yields either a
    // reason the client cannot be built or the credentials to build it with.
    CredentialGate::Result gate = CredentialGate::evaluate(baseURL, apiKey, locked);
    if (auto* unavailable = std::get_if<ClientUnavailable>(&gate)) {
        co_return std::move(*unavailable);
    }
    Credentials& credentials = std::get<Credentials>(gate);
    co_return APIClient(credentials.baseURL, std::move(credentials.apiKey), transport_);
}

void AppState::reportKeychainTelemetry(const std::vector<SecretRead>& reads, bool screenLocked,
                                       const KeychainOccasion& occasion) {
    assertMainThread();
    const std::vector<ErrorClassification> classifications = KeychainPassOutcome::classifications(reads, screenLocked);
    // A pass whose reads yield no classifications resets the telemetry gate.
    if (classifications.empty()) {
        // A pass without a failed read re-arms the gate.
        setKeychainTelemetry(KeychainTelemetryGate{});
        return;
    }
    // Like the rejection gate, it is copied, filtered and set back, so the filter's change to the
    // gate is kept even when nothing is reported.
    KeychainTelemetryGate gate = keychainTelemetry_;
    const std::optional<ErrorClassification> report = gate.filter(classifications, occasion.probe());
    setKeychainTelemetry(std::move(gate));
    if (report) {
        captureOperationError(*report, occasion.operation());
    }
}

// Same gating as reportKeychainTelemetry, for a single failure; the hint is passed on to the
// classifier.
void AppState::reportKeychainFailure(const std::exception_ptr& error, std::optional<bool> keychainHint,
                                     const KeychainOccasion& occasion) {
    assertMainThread();
    KeychainTelemetryGate gate = keychainTelemetry_;
    const std::optional<ErrorClassification> report =
        gate.filter(ErrorClassifier::classify(error, keychainHint), occasion.probe());
    setKeychainTelemetry(std::move(gate));
    if (report) {
        captureOperationError(*report, occasion.operation());
    }
}

void AppState::reportFailedSecretOperation(const std::string& operation, const std::exception_ptr& error) {
    assertMainThread();
    const SecretOperationRoute route = SecretOperationRoute::from(error, screenLocked());
    // Errors routed as ordinary skip the telemetry gate and are captured directly. Keyring errors
    // go through the gate as a user action under this operation's name.
    if (route.kind() == SecretOperationRoute::Kind::ordinary) {
        captureOperationError(ErrorClassifier::classify(error), operation);
        return;
    }
    reportKeychainFailure(error, route.keychainHint(), KeychainOccasion::userAction(operation));
}

}  // namespace outlayer
