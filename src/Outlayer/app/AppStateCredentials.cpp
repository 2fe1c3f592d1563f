// Saving and removing the two secrets. The operations suspend at the service, the device release
// and the dashboard load, so they overlap with each other and with refreshes; three guards read
// after every wait (the credential-operation counter, the account counter, the removal flag) keep a
// stale one from storing anything.
#include "Outlayer/app/AppState.h"

#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/app/LinkedStopSource.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/app/PushRegistrar.h"
#include "OutlayerKit/api/BaseURLPolicy.h"
#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/Vault.h"
#include "OutlayerUI/status/ErrorText.h"

#include <functional>
#include <utility>

namespace outlayer {

namespace {

constexpr const char* deviceReleaseFailed =
    "Couldn't release this computer's live-updates registration from the current account. Check your connection "
    "and try again.";

// Runs one step on the keyring or the cache file; a failure is reported under `operation` as a
// failed secret operation and handed back. Null when the step succeeded.
std::exception_ptr failureOf(AppState& state, const std::string& operation, const std::function<void()>& step) {
    try {
        step();
        return nullptr;
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        state.reportFailedSecretOperation(operation, error);
        return error;
    }
}

}  // namespace

std::optional<std::string> AppState::staleSave(std::int64_t account, std::int64_t operation,
                                               const SaveGuardTexts& texts, bool checkRemoval) const {
    // A removal advances the account counter too, so its sentence wins over a newer save's.
    if (accountGeneration_ != account) {
        return std::string(texts.accountRemoved);
    }
    if (credentialOperationGeneration_ != operation) {
        return std::string(texts.superseded);
    }
    if (checkRemoval && credentialRemovalInFlight_) {
        return std::string(texts.removalInFlight);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<std::string>> AppState::releaseDevice() {
    const QPointer<PushRegistrar> registrar = pushRegistrar_;
    if (!registrar) {
        co_return std::nullopt;
    }
    const bool released = co_await registrar->deregisterDevice();
    if (released) {
        co_return std::nullopt;
    }
    co_return deviceReleaseFailed;
}

void AppState::reregisterDevice() {
    if (PushRegistrar* registrar = pushRegistrar_.data()) {
        registrar->context()->setAppServerBaseURL(BaseURLPolicy::trimmed(settingsStore_->baseURL()));
        registrar->registerDeviceIfPossible();
    }
}

QCoro::Task<std::optional<std::string>> AppState::saveAPIKey(std::string text, std::stop_token cancel) {
    assertMainThread();
    QPointer<AppState> self(this);
    std::string key = BaseURLPolicy::trimmed(text);
    if (key.empty()) {
        co_return "Enter an API key.";
    }
    const std::string storedBaseURL = settingsStore_->baseURL();
    if (std::optional<std::string> reason = BaseURLPolicy::validationError(storedBaseURL)) {
        co_return "Base URL rejected: " + *reason;
    }
    auto client = std::make_shared<const APIClient>(BaseURLPolicy::trimmed(storedBaseURL), key, transport_);
    const std::int64_t account = accountGeneration_;
    const std::int64_t operation = advanceCredentialOperationGeneration();

    const LinkedStopSource stop{cancel, inFlight_.get_token()};
    auto askForAccount = [client](std::stop_token token) { return client->me(token); };
    std::optional<Me> me;
    std::exception_ptr failure;
    try {
        me.emplace(co_await BackgroundWork::runBlocking(stop.token(), std::move(askForAccount)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || (failure && wasCancelled(failure, stop))) {
        co_return std::nullopt;  // nothing was stored; a cancelled save is never shown
    }
    if (failure) {
        reportFailedSecretOperation("saveAPIKey", failure);
        co_return ErrorText::settingsMessage(failure);
    }

    const SaveGuardTexts guardTexts{
        "Your API key was removed while this was being checked, so it wasn't saved. Verify & Save again to use it.",
        "A newer API key was saved while this one was being checked, so this one wasn't. The key you saved last is "
        "the one in use.",
        "A removal was in progress, so your API key wasn't saved. Check the Account section and try again."};
    if (std::optional<std::string> stale = staleSave(account, operation, guardTexts, false)) {
        co_return stale;
    }
    // The registration is released also for the same account: it goes again under the new key.
    std::optional<std::string> releaseFailed = co_await releaseDevice();
    if (!self) {
        co_return std::nullopt;
    }
    if (releaseFailed) {
        co_return releaseFailed;  // the key stays stored
    }
    if (std::optional<std::string> stale = staleSave(account, operation, guardTexts, true)) {
        co_return stale;
    }

    // Commit: nothing below waits until the dashboard load.
    const std::optional<std::string> previous = settingsStore_->lastAccountID();
    const bool accountChanged = previous && *previous != me->id;
    if (accountChanged) {
        if (failureOf(*this, "saveAPIKey.purgeCache", [&] { cacheStore_.clear(); })) {
            co_return "Couldn't remove the previous account's spend figures from this computer, so the new API key "
                      "wasn't saved. Try again.";
        }
    }
    if (const std::exception_ptr error =
            failureOf(*this, "saveAPIKey", [&] { secretsStore_->write(SecretItem::apiKey, key); })) {
        co_return ErrorText::settingsMessage(error);
    }
    bool vaultPasswordKept = false;
    if (accountChanged) {
        // A refresh still running under the previous account must not write its issues, times or
        // cards into this one.
        advanceAccountGeneration();
        vaultPasswordKept = failureOf(*this, "saveAPIKey.deleteVaultPassword",
                                      [&] { secretsStore_->remove(SecretItem::vaultPassword); }) != nullptr;
        resetAccountState();
    }
    settingsStore_->setLastAccountID(me->id);
    tagBaseURL();
    runConfigurationPass();
    reregisterDevice();
    co_await syncDisplay(stop.token());
    if (vaultPasswordKept) {
        co_return "Your new API key was saved, but the previous account's vault password couldn't be deleted. Clear "
                  "it with the ✕ on the vault password row, then enter the new one.";
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> AppState::saveVaultPassword(std::string text, std::stop_token cancel) {
    assertMainThread();
    QPointer<AppState> self(this);
    // Used exactly as typed: a password may begin or end with a space.
    if (text.empty()) {
        co_return "Enter your vault password.";
    }
    ClientOrUnavailable built = makeAPIClient();
    if (const auto* unavailable = std::get_if<ClientUnavailable>(&built)) {
        switch (unavailable->unavailableCase()) {
            case ClientUnavailable::Case::keychainUnavailable:
                co_return "Can't reach the keyring right now — unlock your computer and try again.";
            case ClientUnavailable::Case::baseURLRejected:
                co_return "Base URL rejected: " + unavailable->reason();
            case ClientUnavailable::Case::needsAPIKey:
                co_return "Add your API key first.";
        }
    }
    auto client = std::make_shared<const APIClient>(std::move(std::get<APIClient>(built)));
    const std::int64_t account = accountGeneration_;
    const std::int64_t operation = advanceCredentialOperationGeneration();

    const LinkedStopSource stop{cancel, inFlight_.get_token()};
    // Read and opened on the pool: the key derivation takes a moment.
    auto check = [client, password = text, floor = vaultIterationFloor_](std::stop_token token) -> bool {
        const std::optional<VaultBlob> blob = client->vault(token);
        if (!blob) {
            return false;
        }
        if (floor) {
            Vault::detail::decryptWithin(blob->jwe, password, *floor, JWECompact::maximumIterations, token);
        } else {
            Vault::decrypt(blob->jwe, password, token);
        }
        return true;  // the opened document is not kept
    };
    bool vaultFound = false;
    std::exception_ptr failure;
    try {
        vaultFound = co_await BackgroundWork::runBlocking(stop.token(), std::move(check));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || (failure && wasCancelled(failure, stop))) {
        co_return std::nullopt;
    }
    if (failure) {
        reportFailedSecretOperation("saveVaultPassword", failure);
        co_return ErrorText::settingsMessage(failure);
    }
    if (!vaultFound) {
        co_return "No vault found — create it in the web app first.";
    }
    const SaveGuardTexts guardTexts{
        "Your API key was removed while this was being checked, so the vault password wasn't saved. Add your API key "
        "again, then save it.",
        "Another credential was saved while this vault password was being checked, so this one wasn't. Check the "
        "Vault section and save again.",
        "A removal was in progress, so your vault password wasn't saved. Check the Account section and try again."};
    if (std::optional<std::string> stale = staleSave(account, operation, guardTexts, true)) {
        co_return stale;
    }
    if (const std::exception_ptr error =
            failureOf(*this, "saveVaultPassword", [&] { secretsStore_->write(SecretItem::vaultPassword, text); })) {
        co_return ErrorText::settingsMessage(error);
    }
    tagBaseURL();
    runConfigurationPass();
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> AppState::clearAPIKey() {
    assertMainThread();
    QPointer<AppState> self(this);
    // Every load, refresh result, refresh event and save in flight is dropped when it comes back.
    advanceDisplayGeneration();
    advanceAccountGeneration();
    advanceCredentialOperationGeneration();
    setCredentialRemovalInFlight(true);
    // Cleared on every way out, also when a wait ends the task early.
    struct RemovalEnds {
        QPointer<AppState> state;
        ~RemovalEnds() {
            if (state) {
                state->setCredentialRemovalInFlight(false);
            }
        }
    } const removalEnds{self};

    if (failureOf(*this, "clearAPIKey.purgeCache", [&] { cacheStore_.clear(); })) {
        co_return "Couldn't remove the spend figures saved on this computer, so nothing was removed. Your API key is "
                  "untouched — try again.";
    }
    std::optional<std::string> releaseFailed = co_await releaseDevice();
    if (!self) {
        co_return std::nullopt;
    }
    if (releaseFailed) {
        co_return releaseFailed;  // the key stays stored
    }
    if (const std::exception_ptr error =
            failureOf(*this, "clearAPIKey", [&] { secretsStore_->remove(SecretItem::apiKey); })) {
        recomputeConfigState();
        co_return ErrorText::settingsMessage(error);
    }
    if (failureOf(*this, "clearAPIKey.deleteVaultPassword", [&] { secretsStore_->remove(SecretItem::vaultPassword); })) {
        resetAccountState();
        recomputeConfigState();
        co_return "Your API key was removed, but the saved vault password couldn't be deleted from this computer. "
                  "Clear it with the ✕ on the vault password row.";
    }
    resetAccountState();
    tagBaseURL();
    runConfigurationPass();
    co_return std::nullopt;
}

std::optional<std::string> AppState::clearVaultPassword() {
    assertMainThread();
    advanceCredentialOperationGeneration();
    if (const std::exception_ptr error =
            failureOf(*this, "clearVaultPassword", [&] { secretsStore_->remove(SecretItem::vaultPassword); })) {
        recomputeConfigState();
        return ErrorText::settingsMessage(error);
    }
    tagBaseURL();
    runConfigurationPass();
    return std::nullopt;
}

void AppState::resetAccountState() {
    assertMainThread();
    setSnapshot(DashboardSnapshot{});
    setRunIssues({});
    setRunLevelWarning(false);
    setLastError(std::nullopt);
    setCurrentRefreshStatus("");
    setCurrentRefreshStatusAt(std::nullopt);
    if (!summaryGeneration_.empty()) {
        summaryGeneration_.clear();
        emit summaryGenerationChanged();
    }
    setPushCoalescer(PushCoalescer{});
    settingsStore_->forgetAccountScopedState();
}

}  // namespace outlayer
