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
#include "OutlayerKit/vault/SecretBytes.h"
#include "OutlayerKit/vault/Vault.h"
#include "OutlayerUI/status/ErrorText.h"

#include <functional>
#include <utility>

namespace outlayer {

namespace {

constexpr const char* deviceReleaseFailed =
    "Couldn't release this computer's live-updates registration from the current account. Check your connection "
    "and try again.";

// Runs one step on the cache file; a failure is reported under `operation` as a failed secret
// operation and handed back. Null when the step succeeded.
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

// Runs one step on the keyring, on the background pool; a failure is reported under `operation` as
// a failed secret operation (while the state lives) and handed back. Null when the step succeeded.
// Not cancelled: a keyring change runs to its end once begun.
// The failure of one keyring step (a task cannot carry an exception_ptr as its value).
struct StepFailure {
    std::exception_ptr error;
};

QCoro::Task<StepFailure> keyringFailureOf(QPointer<AppState> state, std::string operation,
                                          std::function<void()> step) {
    std::exception_ptr error;
    auto run = [step = std::move(step)](std::stop_token) { step(); };
    try {
        co_await BackgroundWork::runBlocking(std::stop_token{}, std::move(run));
    } catch (...) {
        error = std::current_exception();
    }
    if (error && state) {
        state->reportFailedSecretOperation(operation, error);
    }
    co_return StepFailure{error};
}

// A secret as text, for the calls that take one, without a copy.
std::string_view textOf(const SecretBytes& secret) { return asText(secret); }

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

bool AppState::accountInFlux() const { return credentialRemovalInFlight_ || accountSwitchInFlight_; }

bool AppState::sameAccount(std::int64_t generation) const {
    return accountGeneration_ == generation && !accountInFlux();
}

void AppState::closeAccountScope(const std::string& purgeOperation) {
    advanceDisplayGeneration();
    advanceAccountGeneration();
    // Nothing should have written it since the first purge; should anything have, it goes now. The
    // secrets have changed already, so a failure here is reported and the flow goes on.
    failureOf(*this, purgeOperation, [&] { cacheStore_.clear(); });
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
    // The key lives in wiping memory from here on; the typed text is wiped at once.
    std::string trimmedKey = BaseURLPolicy::trimmed(text);
    auto key = std::make_shared<const SecretBytes>(trimmedKey.begin(), trimmedKey.end());
    wipeBytes(text.data(), text.size());
    wipeBytes(trimmedKey.data(), trimmedKey.size());
    text.clear();
    if (key->empty()) {
        co_return "Enter an API key.";
    }
    const std::string storedBaseURL = settingsStore_->baseURL();
    if (std::optional<std::string> reason = BaseURLPolicy::validationError(storedBaseURL)) {
        co_return "Base URL rejected: " + *reason;
    }
    const std::int64_t account = accountGeneration_;
    const std::int64_t operation = advanceCredentialOperationGeneration();

    const LinkedStopSource stop{cancel, inFlight_.get_token()};
    // The client, and its copy of the key, live only for the check.
    auto askForAccount = [baseURL = BaseURLPolicy::trimmed(storedBaseURL), key, transport = transport_](
                             std::stop_token token) {
        const APIClient client(baseURL, std::string(textOf(*key)), transport);
        return client.me(token);
    };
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

    // Commit: nothing below waits on the service until the dashboard load.
    const std::optional<std::string> previous = settingsStore_->lastAccountID();
    const bool accountChanged = previous && *previous != me->id;
    // From the purge to the reset, the keyring holds one account's key or the other's: no load or
    // refresh shows or writes anything meanwhile. Ended on every way out.
    struct SwitchEnds {
        QPointer<AppState> state;
        bool active = false;
        void end() {
            AppState* const target = state.data();
            if (active && target != nullptr) {
                target->accountSwitchInFlight_ = false;
            }
            active = false;
        }
        ~SwitchEnds() { end(); }
    } switchEnds{self};
    if (accountChanged) {
        accountSwitchInFlight_ = true;
        switchEnds.active = true;
        if (failureOf(*this, "saveAPIKey.purgeCache", [&] { cacheStore_.clear(); })) {
            co_return "Couldn't remove the previous account's spend figures from this computer, so the new API key "
                      "wasn't saved. Try again.";
        }
    }
    QCoro::Task<StepFailure> writing = keyringFailureOf(
        self, "saveAPIKey", [store = secretsStore_, key] { store->write(SecretItem::apiKey, textOf(*key)); });
    const std::exception_ptr writeFailed = (co_await std::move(writing)).error;
    key.reset();
    if (!self) {
        co_return std::nullopt;
    }
    if (writeFailed) {
        co_return ErrorText::settingsMessage(writeFailed);
    }
    bool vaultPasswordKept = false;
    if (accountChanged) {
        QCoro::Task<StepFailure> removing =
            keyringFailureOf(self, "saveAPIKey.deleteVaultPassword",
                             [store = secretsStore_] { store->remove(SecretItem::vaultPassword); });
        vaultPasswordKept = (co_await std::move(removing)).error != nullptr;
        if (!self) {
            co_return std::nullopt;
        }
        // A load or refresh still running under the previous account must not write its figures,
        // issues, times or cards into this one.
        closeAccountScope("saveAPIKey.purgeCache");
        resetAccountState();
        switchEnds.end();
    }
    settingsStore_->setLastAccountID(me->id);
    tagBaseURL();
    QCoro::Task<> passing = runConfigurationPass();
    co_await std::move(passing);
    if (!self) {
        co_return std::nullopt;
    }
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
    // Used exactly as typed: a password may begin or end with a space. It lives in wiping memory
    // from here on; the typed text is wiped at once.
    auto password = std::make_shared<const SecretBytes>(text.begin(), text.end());
    wipeBytes(text.data(), text.size());
    text.clear();
    if (password->empty()) {
        co_return "Enter your vault password.";
    }
    QCoro::Task<ClientOrUnavailable> building = makeAPIClient();
    ClientOrUnavailable built = co_await std::move(building);
    if (!self) {
        co_return std::nullopt;
    }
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
    auto check = [client, password, opener = vaultOpener_](std::stop_token token) -> bool {
        const std::optional<VaultBlob> blob = client->vault(token);
        if (!blob) {
            return false;
        }
        if (opener) {
            opener(blob->jwe, textOf(*password), token);
        } else {
            Vault::decrypt(blob->jwe, textOf(*password), token);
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
    QCoro::Task<StepFailure> writing =
        keyringFailureOf(self, "saveVaultPassword", [store = secretsStore_, password] {
            store->write(SecretItem::vaultPassword, textOf(*password));
        });
    const std::exception_ptr writeFailed = (co_await std::move(writing)).error;
    password.reset();
    if (!self) {
        co_return std::nullopt;
    }
    if (writeFailed) {
        co_return ErrorText::settingsMessage(writeFailed);
    }
    tagBaseURL();
    QCoro::Task<> passing = runConfigurationPass();
    co_await std::move(passing);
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
    QCoro::Task<StepFailure> removingKey =
        keyringFailureOf(self, "clearAPIKey", [store = secretsStore_] { store->remove(SecretItem::apiKey); });
    if (const std::exception_ptr error = (co_await std::move(removingKey)).error) {
        if (self) {
            QCoro::Task<KeychainPass> recomputing = recomputeConfigState();
            co_await std::move(recomputing);
        }
        co_return ErrorText::settingsMessage(error);
    }
    if (!self) {
        co_return std::nullopt;
    }
    QCoro::Task<StepFailure> removingPassword = keyringFailureOf(
        self, "clearAPIKey.deleteVaultPassword", [store = secretsStore_] { store->remove(SecretItem::vaultPassword); });
    const std::exception_ptr passwordKept = (co_await std::move(removingPassword)).error;
    if (!self) {
        co_return std::nullopt;
    }
    if (passwordKept) {
        closeAccountScope("clearAPIKey.purgeCache");
        resetAccountState();
        QCoro::Task<KeychainPass> recomputing = recomputeConfigState();
        co_await std::move(recomputing);
        co_return "Your API key was removed, but the saved vault password couldn't be deleted from this computer. "
                  "Clear it with the ✕ on the vault password row.";
    }
    // A load or refresh that began while the key was being removed is dropped when it comes back.
    closeAccountScope("clearAPIKey.purgeCache");
    resetAccountState();
    tagBaseURL();
    QCoro::Task<> passing = runConfigurationPass();
    co_await std::move(passing);
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> AppState::clearVaultPassword() {
    assertMainThread();
    QPointer<AppState> self(this);
    advanceCredentialOperationGeneration();
    QCoro::Task<StepFailure> removing = keyringFailureOf(
        self, "clearVaultPassword", [store = secretsStore_] { store->remove(SecretItem::vaultPassword); });
    const std::exception_ptr error = (co_await std::move(removing)).error;
    if (!self) {
        co_return std::nullopt;
    }
    if (error) {
        QCoro::Task<KeychainPass> recomputing = recomputeConfigState();
        co_await std::move(recomputing);
        co_return ErrorText::settingsMessage(error);
    }
    tagBaseURL();
    QCoro::Task<> passing = runConfigurationPass();
    co_await std::move(passing);
    co_return std::nullopt;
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
