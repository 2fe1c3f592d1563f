#pragma once

#include "Outlayer/settings/FieldStatus.h"
#include "Outlayer/settings/PendingSecretRemoval.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace outlayer {

class SettingsOperations;
class SettingsStore;
class TaskExecutor;

// The editable state of the settings window's Account and Vault sections: the base URL text, the
// typed secrets, one status per field, the running base URL check and the two-step removals. It
// stores nothing itself; every check, save and removal is an operation of the application state.
// Lives on the main thread for the life of the process. `changed` follows every write, except a
// text written with the value it already holds.
class SettingsFormModel final : public QObject {
    Q_OBJECT

public:
    enum class Secret : unsigned char { apiKey, vaultPassword };

    // The model's own sentence, when a vault password save finds the base URL text refused.
    static constexpr std::string_view fixBaseURLFirst = "Fix the base URL first.";

    SettingsFormModel(SettingsOperations& appState, SettingsStore& settingsStore, TaskExecutor& executor,
                      QObject* parent = nullptr);

    const std::string& baseURLText() const noexcept { return baseURLText_; }
    void setBaseURLText(std::string text);
    const std::string& apiKeyText() const noexcept { return apiKey_.text; }
    void setAPIKeyText(std::string text) { setSecretText(Secret::apiKey, std::move(text)); }
    const std::string& vaultPasswordText() const noexcept { return vaultPassword_.text; }
    void setVaultPasswordText(std::string text) { setSecretText(Secret::vaultPassword, std::move(text)); }
    const std::string& secretText(Secret secret) const noexcept { return field(secret).text; }
    void setSecretText(Secret secret, std::string text);

    const FieldStatus& baseURLStatus() const noexcept { return baseURLStatus_; }
    const FieldStatus& apiKeyStatus() const noexcept { return apiKey_.status; }
    const FieldStatus& vaultStatus() const noexcept { return vaultPassword_.status; }
    const FieldStatus& secretStatus(Secret secret) const noexcept { return field(secret).status; }
    // The Account section's one status line: a base URL failure, else a non-idle API key status,
    // else the base URL status.
    FieldStatus accountStatus() const;

    const PendingSecretRemoval& apiKeyRemoval() const noexcept { return apiKey_.removal; }
    const PendingSecretRemoval& vaultPasswordRemoval() const noexcept { return vaultPassword_.removal; }
    const PendingSecretRemoval& removal(Secret secret) const noexcept { return field(secret).removal; }
    // The row's remove-saved control.
    void armRemoval(Secret secret);
    // The dialog's presentation: false also disarms, true leaves `armed` as it is.
    void setRemovalAsking(Secret secret, bool asking);
    // Both flags false at once.
    void resetRemoval(Secret secret);

    SettingsStore& settingsStore() const noexcept { return settingsStore_; }
    // Whether a base URL check was started and not yet replaced or cleared.
    bool hasBaseURLTask() const noexcept { return baseURLTask_.has_value(); }

    // After every change of the base URL text: line breaks at its ends go, the base URL status goes
    // idle, and the vault's "Fix the base URL first." with it. A running check goes on.
    void baseURLTextChanged();
    // Replaces any running check by a new one, started from the executor.
    void commitBaseURL();
    // Cancels any check and applies the text at once; true when it was accepted.
    bool applyPendingBaseURL();

    QCoro::Task<> verifyAndSaveAPIKey();
    QCoro::Task<> saveVaultPassword();
    // Escape in a secret row: refused (false) while that save verifies; otherwise drops the typed text
    // and the removal, and a failure with them.
    bool cancelAPIKeyEdit() { return cancelEdit(Secret::apiKey); }
    bool cancelVaultPasswordEdit() { return cancelEdit(Secret::vaultPassword); }
    bool cancelEdit(Secret secret);
    // The row's field lost the focus: an armed removal with nothing typed asks for confirmation.
    void apiKeyEditingEnded() { editingEnded(Secret::apiKey); }
    void vaultPasswordEditingEnded() { editingEnded(Secret::vaultPassword); }
    void editingEnded(Secret secret);
    QCoro::Task<> confirmAPIKeyRemoval();
    QCoro::Task<> confirmVaultPasswordRemoval();

    // Some window of the application is about to close: both removals are reset.
    void windowWillClose();
    // The settings window closed: typed secrets that were not saved are dropped, each once its save
    // in flight has ended, so that a reopened window never shows them.
    void settingsWindowClosed();

signals:
    void changed();

private:
    struct SecretField {
        std::string text;
        FieldStatus status = FieldStatus::idle();
        PendingSecretRemoval removal;
        int savesInFlight = 0;
        bool dropTextWhenSavesEnd = false;
    };

    struct BaseURLCheck {
        std::uint64_t id = 0;
        std::stop_source stop;
    };

    SecretField& field(Secret secret) noexcept { return secret == Secret::apiKey ? apiKey_ : vaultPassword_; }
    const SecretField& field(Secret secret) const noexcept {
        return secret == Secret::apiKey ? apiKey_ : vaultPassword_;
    }
    QCoro::Task<> checkBaseURL(std::stop_source stop);
    QCoro::Task<> saveSecret(Secret secret);
    void cancelBaseURLTask();
    // Clears the typed text; true when there was any.
    static bool dropText(SecretField& secretField);

    SettingsOperations& appState_;
    SettingsStore& settingsStore_;
    TaskExecutor& executor_;

    std::string baseURLText_;
    FieldStatus baseURLStatus_ = FieldStatus::idle();
    SecretField apiKey_;
    SecretField vaultPassword_;
    std::optional<BaseURLCheck> baseURLTask_;
    std::uint64_t lastCheckID_ = 0;
};

}  // namespace outlayer
