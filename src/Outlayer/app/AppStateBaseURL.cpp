// The three operations of the settings form on the service's base URL.
#include "Outlayer/app/AppState.h"

#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/app/LinkedStopSource.h"
#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/api/BaseURLPolicy.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerUI/status/ErrorText.h"

#include <QPointer>

#include <utility>

namespace outlayer {

// Copies the stored URL into a local before tagging; the callback captures both values by
// reference and runs inside configureScope, so each must outlive that call.
void AppState::tagBaseURL() const {
    const std::string baseURL = settingsStore_->baseURL();
    const std::string& defaultBaseURL = settingsStore_->defaultBaseURL();
    crashReportClient().configureScope(
        [&](CrashReportScope& scope) { setBaseURLTags(scope, baseURL, defaultBaseURL); });
}

// This is not a coroutine, so the store and the tags happen at once when it is called. Only the
// configuration pass comes back as a task, for the caller to await or to connect.
QCoro::Task<> AppState::storeBaseURL(const std::string& trimmed) {
    settingsStore_->setBaseURL(trimmed);
    tagBaseURL();
    return runConfigurationPass();
}

std::optional<std::string> AppState::applyBaseURL(std::string_view text) {
    assertMainThread();
    const std::string trimmed = BaseURLPolicy::trimmed(text);
    if (std::optional<std::string> reason = BaseURLPolicy::validationError(trimmed)) {
        return reason;
    }
    // Compares the trimmed text, so white space alone never counts as a change.
    if (trimmed == settingsStore_->baseURL()) {
        return std::nullopt;
    }
    // The pass reads the keyring on the pool; the state follows when it ends.
    QCoro::connect(storeBaseURL(trimmed), this, [] {});
    return std::nullopt;
}

// Checks a candidate URL against the service with the stored API key, without storing the URL. It
// returns nullopt for success, a missing key, a cancelled probe or a destroyed state.
QCoro::Task<std::optional<std::string>> AppState::probeBaseURL(std::string text, std::stop_token cancel) {
    assertMainThread();
    // Every step after a wait checks this guard before it touches a member, because the state may
    // be destroyed while the probe is suspended.
    QPointer<AppState> self(this);
    std::string trimmed = BaseURLPolicy::trimmed(text);
    if (std::optional<std::string> reason = BaseURLPolicy::validationError(trimmed)) {
        co_return reason;
    }
    QCoro::Task<SecretRead> reading = readSecret(SecretItem::apiKey);
    SecretRead apiKey = co_await std::move(reading);
    if (!self) {
        co_return std::nullopt;
    }
    if (apiKey.kind() == SecretRead::Kind::failed) {
        reportFailedSecretOperation("probeBaseURL", apiKey.error());
        co_return ErrorText::settingsMessage(apiKey.error());
    }
    if (apiKey.kind() == SecretRead::Kind::absent) {
        co_return std::nullopt;  // nothing to probe with; the URL is taken as it is
    }

    // The probe stops when either the caller's token or inFlight_ asks it to.
    const LinkedStopSource stop{cancel, inFlight_.get_token()};
    auto client = std::make_shared<const APIClient>(trimmed, std::string(apiKey.text()), transport_);
    // The read is reset so that only the client, shared with the pool lambda, keeps the key.
    apiKey = SecretRead::absent();  // the client holds the key from here on
    auto askForAccount = [client](std::stop_token token) { client->me(token); };
    std::exception_ptr failure;
    try {
        co_await BackgroundWork::runBlocking(stop.token(), std::move(askForAccount));
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled probe or a destroyed state shows no text. Only a real failure is classified,
    // captured and turned into a message.
    if (!failure || wasCancelled(failure, stop) || !self) {
        co_return std::nullopt;
    }
    captureOperationError(ErrorClassifier::classify(failure), "probeBaseURL");
    co_return ErrorText::settingsMessage(failure);
}

// Unlike applyBaseURL, this stores even an unchanged URL and waits for the pass. Rejected text
// ends it without a message.
QCoro::Task<> AppState::saveBaseURL(std::string text, std::stop_token cancel) {
    assertMainThread();
    const std::string trimmed = BaseURLPolicy::trimmed(text);
    if (BaseURLPolicy::validationError(trimmed)) {
        co_return;
    }
    // Also when unchanged: the tags, the configuration and the dashboard are brought up to date.
    QPointer<AppState> self(this);
    QCoro::Task<> storing = storeBaseURL(trimmed);
    co_await std::move(storing);
    if (!self) {
        co_return;
    }
    // Runs only after the pass, so the registrar picks up the URL just stored; the dashboard sync
    // follows.
    reregisterDevice();
    co_await syncDisplay(std::move(cancel));
}

}  // namespace outlayer
