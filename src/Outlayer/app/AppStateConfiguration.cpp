// Reading the two secrets into the configuration state, building service clients, and reporting
// keyring failures without flooding the crash-report service.
#include "Outlayer/app/AppState.h"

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

SecretRead AppState::readSecret(SecretItem item) {
    assertMainThread();
    try {
        std::optional<std::string> text = secretsStore_->read(item);
        if (text && !text->empty()) {
            return SecretRead::present(std::move(*text));
        }
        return SecretRead::absent();
    } catch (...) {
        return SecretRead::failed(std::current_exception());
    }
}

AppState::KeychainPass AppState::recomputeConfigState() {
    assertMainThread();
    KeychainPass pass;
    pass.screenLocked = screenLocked();
    pass.reads.push_back(readSecret(SecretItem::apiKey));
    pass.reads.push_back(readSecret(SecretItem::vaultPassword));
    const ConfigState previous = configState_;
    const ConfigStateResolver::ConfigPass resolved =
        ConfigStateResolver::resolve(pass.reads[0], pass.reads[1], pass.screenLocked);
    setConfigState(resolved.configState);
    setAPIKeyPresence(resolved.apiKeyPresence);
    setVaultPasswordPresence(resolved.vaultPasswordPresence);
    if (!(configState_ == previous)) {
        logConfigStateChange(previous.logCode(), configState_.logCode());
    }
    return pass;
}

void AppState::runConfigurationPass() {
    assertMainThread();
    const KeychainPass pass = recomputeConfigState();
    reportKeychainTelemetry(pass.reads, pass.screenLocked, KeychainOccasion::refreshConfigState());
}

AutoRefreshReadiness AppState::secretsPresent() {
    assertMainThread();
    // The vault password is not read when the key is missing: nothing asks the keyring more than needed.
    for (const SecretItem item : {SecretItem{SecretItem::apiKey}, SecretItem{SecretItem::vaultPassword}}) {
        std::optional<std::string> text;
        try {
            text = secretsStore_->read(item);
        } catch (...) {
            return AutoRefreshReadiness::keychainUnavailable(std::current_exception());
        }
        if (!text || text->empty()) {
            return AutoRefreshReadiness::missingSecrets();
        }
    }
    return AutoRefreshReadiness::ready();
}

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

AppState::ClientOrUnavailable AppState::makeAPIClient() {
    assertMainThread();
    const CredentialGate::BaseURLCheck baseURL = validatedBaseURL();
    const SecretRead apiKey = readSecret(SecretItem::apiKey);
    const bool locked = screenLocked();
    CredentialGate::Result gate = CredentialGate::evaluate(baseURL, apiKey, locked);
    if (auto* unavailable = std::get_if<ClientUnavailable>(&gate)) {
        return std::move(*unavailable);
    }
    Credentials& credentials = std::get<Credentials>(gate);
    return APIClient(credentials.baseURL, std::move(credentials.apiKey), transport_);
}

void AppState::reportKeychainTelemetry(const std::vector<SecretRead>& reads, bool screenLocked,
                                       const KeychainOccasion& occasion) {
    assertMainThread();
    const std::vector<ErrorClassification> classifications = KeychainPassOutcome::classifications(reads, screenLocked);
    if (classifications.empty()) {
        // A pass without a failed read re-arms the gate.
        setKeychainTelemetry(KeychainTelemetryGate{});
        return;
    }
    KeychainTelemetryGate gate = keychainTelemetry_;
    const std::optional<ErrorClassification> report = gate.filter(classifications, occasion.probe());
    setKeychainTelemetry(std::move(gate));
    if (report) {
        captureOperationError(*report, occasion.operation());
    }
}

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
    if (route.kind() == SecretOperationRoute::Kind::ordinary) {
        captureOperationError(ErrorClassifier::classify(error), operation);
        return;
    }
    reportKeychainFailure(error, route.keychainHint(), KeychainOccasion::userAction(operation));
}

}  // namespace outlayer
