/*
 * Holds the settings form's editable state: the base URL text and its status, and for each secret
 * its typed text, status and pending removal. It runs the checks and saves through
 * SettingsOperations, and every change ends with emit changed(), the one signal observers redraw
 * from. The base URL check is posted to the TaskExecutor with its own stop_source; a new check or
 * a direct apply requests a stop on the old one, and the coroutine drops its result after any
 * await once stopped or once the model is gone. Secret saves apply the pending base URL first and
 * count the saves in flight, so closing the window can postpone clearing text until the last save
 * answers.
 */
#include "Outlayer/settings/SettingsFormModel.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/settings/SettingsOperations.h"
#include "Outlayer/settings/TaskExecutor.h"
#include "OutlayerKit/storage/SettingsStore.h"
#include "OutlayerUI/config/PastedText.h"

#include <QPointer>

#include <utility>

namespace outlayer {
namespace {

using Sentence = SettingsOperations::Sentence;

}  // namespace

SettingsFormModel::SettingsFormModel(SettingsOperations& appState, SettingsStore& settingsStore,
                                     TaskExecutor& executor, QObject* parent)
    : QObject(parent), appState_(appState), settingsStore_(settingsStore), executor_(executor),
      baseURLText_(settingsStore.baseURL()) {
    assertMainThread();
}

void SettingsFormModel::setBaseURLText(std::string text) {
    assertMainThread();
    if (text == baseURLText_) {
        return;
    }
    baseURLText_ = std::move(text);
    emit changed();
}

void SettingsFormModel::setSecretText(Secret secret, std::string text) {
    assertMainThread();
    SecretField& secretField = field(secret);
    if (text == secretField.text) {
        return;
    }
    secretField.text = std::move(text);
    emit changed();
}

FieldStatus SettingsFormModel::accountStatus() const {
    // A base URL failure wins, then any non-idle API key status, else the base URL status: with
    // the URL idle and the key verifying this gives verifying; with the URL failed and the key
    // saved it gives the URL's failure.
    if (baseURLStatus_.is(FieldStatus::Case::failure)) {
        return baseURLStatus_;
    }
    if (!apiKey_.status.is(FieldStatus::Case::idle)) {
        return apiKey_.status;
    }
    return baseURLStatus_;
}

void SettingsFormModel::armRemoval(Secret secret) {
    assertMainThread();
    field(secret).removal.armed = true;
    emit changed();
}

void SettingsFormModel::setRemovalAsking(Secret secret, bool asking) {
    assertMainThread();
    PendingSecretRemoval& removal = field(secret).removal;
    removal.asking = asking;
    if (!asking) {
        removal.armed = false;
    }
    emit changed();
}

void SettingsFormModel::resetRemoval(Secret secret) {
    assertMainThread();
    field(secret).removal = PendingSecretRemoval{};
    emit changed();
}

void SettingsFormModel::baseURLTextChanged() {
    assertMainThread();
    // setBaseURLText emits only if trimming changed the text; the status returns to idle because
    // the text no longer matches what was checked.
    setBaseURLText(PastedText::trim(baseURLText_));
    baseURLStatus_ = FieldStatus::idle();
    // Only the vault password's "fix base URL first" failure is cleared, since it referred to the
    // old text; any other vault failure stays.
    if (vaultPassword_.status == FieldStatus::failure(std::string(fixBaseURLFirst))) {
        vaultPassword_.status = FieldStatus::idle();
    }
    emit changed();
}

void SettingsFormModel::cancelBaseURLTask() {
    if (baseURLTask_) {
        // The stop request tells the running coroutine it is stale; reset drops the model's
        // handle, and the next check gets a fresh stop_source.
        baseURLTask_->stop.request_stop();
        baseURLTask_.reset();
    }
}

void SettingsFormModel::commitBaseURL() {
    assertMainThread();
    cancelBaseURLTask();
    baseURLTask_ = BaseURLCheck{++lastCheckID_, std::stop_source()};
    // The QPointer lets the posted task see whether the model was destroyed before it ran.
    QPointer<SettingsFormModel> model(this);
    // The lambda holds a copy of the stop_source; copies share one stop state, so a later
    // request_stop still reaches it after baseURLTask_ is reset.
    executor_.post([model, stop = baseURLTask_->stop]() {
        // A check replaced before it began has nothing left to tell.
        if (model.isNull() || stop.stop_requested()) {
            return;
        }
        // The task runs on by itself and checks the model after each wait.
        model->checkBaseURL(stop);
    });
}

QCoro::Task<> SettingsFormModel::checkBaseURL(std::stop_source stop) {
    QPointer<SettingsFormModel> self(this);
    baseURLStatus_ = FieldStatus::verifying();
    emit changed();
    // The check keeps to the text it started with, whatever is typed meanwhile.
    const std::string text = baseURLText_;
    const std::stop_token token = stop.get_token();
    const Sentence answer = co_await appState_.probeBaseURL(text, token);
    // Across the await the model may have been destroyed or the check replaced; either way the
    // result is dropped without touching any state.
    if (self.isNull() || stop.stop_requested()) {
        co_return;
    }
    // A present Sentence is the refusal to show; an empty one means the probe passed, and the URL
    // is then saved.
    if (answer) {
        baseURLStatus_ = FieldStatus::failure(*answer);
        emit changed();
        co_return;
    }
    co_await appState_.saveBaseURL(text);
    if (self.isNull() || stop.stop_requested()) {
        co_return;
    }
    baseURLStatus_ = FieldStatus::success();
    emit changed();
}

bool SettingsFormModel::applyPendingBaseURL() {
    assertMainThread();
    cancelBaseURLTask();
    const Sentence refusal = appState_.applyBaseURL(baseURLText_);
    // On success the status goes to idle, not success, since no check ran.
    baseURLStatus_ = refusal ? FieldStatus::failure(*refusal) : FieldStatus::idle();
    emit changed();
    return !refusal.has_value();
}

QCoro::Task<> SettingsFormModel::verifyAndSaveAPIKey() {
    assertMainThread();
    // A refused base URL shows through the Account line; the key's own status stays.
    if (!applyPendingBaseURL()) {
        co_return;
    }
    co_await saveSecret(Secret::apiKey);
}

QCoro::Task<> SettingsFormModel::saveVaultPassword() {
    assertMainThread();
    // The vault password has no combined line, so it shows the refusal in its own status;
    // baseURLTextChanged clears it again.
    if (!applyPendingBaseURL()) {
        vaultPassword_.status = FieldStatus::failure(std::string(fixBaseURLFirst));
        emit changed();
        co_return;
    }
    co_await saveSecret(Secret::vaultPassword);
}

QCoro::Task<> SettingsFormModel::saveSecret(Secret secret) {
    QPointer<SettingsFormModel> self(this);
    SecretField& secretField = field(secret);
    secretField.status = FieldStatus::verifying();
    // savesInFlight counts overlapping saves, so dropText knows whether some save still owns the
    // text.
    ++secretField.savesInFlight;
    emit changed();
    // A copy, so typing during the await does not change what is saved.
    std::string typed = secretField.text;
    Sentence answer;
    if (secret == Secret::apiKey) {
        answer = co_await appState_.saveAPIKey(std::move(typed));
    } else {
        answer = co_await appState_.saveVaultPassword(std::move(typed));
    }
    // Once the model is gone, secretField would refer to a destroyed member, so nothing past this
    // point may run.
    if (self.isNull()) {
        co_return;
    }
    --secretField.savesInFlight;
    if (answer) {
        // The typed text and an armed removal stay, so the user can correct and retry.
        secretField.status = FieldStatus::failure(*answer);
    } else {
        secretField.status = FieldStatus::success();
        secretField.text.clear();
        secretField.removal = PendingSecretRemoval{};
    }
    // Text is cleared only when the last overlapping save answers: with two in flight and the
    // window closed, the first answer leaves the count at 1 and keeps the text, and the second
    // brings it to 0 and clears it.
    if (secretField.dropTextWhenSavesEnd && secretField.savesInFlight == 0) {
        secretField.dropTextWhenSavesEnd = false;
        secretField.text.clear();
    }
    emit changed();
}

bool SettingsFormModel::cancelEdit(Secret secret) {
    assertMainThread();
    SecretField& secretField = field(secret);
    // A field that is verifying cannot be cancelled; false tells the caller nothing changed.
    if (secretField.status.is(FieldStatus::Case::verifying)) {
        return false;
    }
    secretField.text.clear();
    secretField.removal = PendingSecretRemoval{};
    // Only a failure goes back to idle; a success stays on show.
    if (secretField.status.is(FieldStatus::Case::failure)) {
        secretField.status = FieldStatus::idle();
    }
    emit changed();
    return true;
}

void SettingsFormModel::editingEnded(Secret secret) {
    assertMainThread();
    SecretField& secretField = field(secret);
    // Leaving an empty field with an armed removal raises the confirmation; typed text instead
    // means a new secret is being entered.
    if (secretField.removal.armed && secretField.text.empty()) {
        secretField.removal.asking = true;
    }
    emit changed();
}

QCoro::Task<> SettingsFormModel::confirmAPIKeyRemoval() {
    assertMainThread();
    QPointer<SettingsFormModel> self(this);
    // The dialog goes away before the removal runs.
    resetRemoval(Secret::apiKey);
    const Sentence answer = co_await appState_.clearAPIKey();
    if (self.isNull()) {
        co_return;
    }
    // A removal that succeeds ends at idle rather than success.
    apiKey_.status = answer ? FieldStatus::failure(*answer) : FieldStatus::idle();
    emit changed();
}

QCoro::Task<> SettingsFormModel::confirmVaultPasswordRemoval() {
    assertMainThread();
    QPointer<SettingsFormModel> self(this);
    resetRemoval(Secret::vaultPassword);
    const Sentence answer = co_await appState_.clearVaultPassword();
    if (self.isNull()) {
        co_return;
    }
    vaultPassword_.status = answer ? FieldStatus::failure(*answer) : FieldStatus::idle();
    emit changed();
}

void SettingsFormModel::windowWillClose() {
    assertMainThread();
    // Only the pending removals and their dialog state are dropped; typed text and statuses are
    // left to settingsWindowClosed.
    apiKey_.removal = PendingSecretRemoval{};
    vaultPassword_.removal = PendingSecretRemoval{};
    emit changed();
}

// The return value says whether text was cleared just now, so the caller emits changed only for a
// visible change.
bool SettingsFormModel::dropText(SecretField& secretField) {
    if (secretField.savesInFlight > 0) {
        // The save reads the text it was given; the field is cleared when it answers.
        secretField.dropTextWhenSavesEnd = true;
        return false;
    }
    const bool hadText = !secretField.text.empty();
    secretField.text.clear();
    return hadText;
}

void SettingsFormModel::settingsWindowClosed() {
    assertMainThread();
    // Both calls come before the test, so a short-circuiting || cannot skip the second field.
    const bool apiKeyDropped = dropText(apiKey_);
    const bool vaultPasswordDropped = dropText(vaultPassword_);
    if (apiKeyDropped || vaultPasswordDropped) {
        emit changed();
    }
}

}  // namespace outlayer
