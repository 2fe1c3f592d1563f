#pragma once

#include "Outlayer/settings/SettingsFormModel.h"
#include "OutlayerKit/refresh/RefreshScheduleSlot.h"
#include "OutlayerKit/storage/MenuBarDisplayMode.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace outlayer {

class FieldStatusIndicator;
class LaunchAtLogin;
class ScheduleSlotRow;
class SecretFieldRow;
class SettingsOperations;
class SettingsStore;
class TaskExecutor;

// The settings window's form: Account (base URL, API key), Vault, Menu Bar, Live Updates, Updates
// (only where the build has an update channel), the refresh schedules with launch at login, and the
// footer. Built once at launch and only hidden when its window closes; the values it shows are read
// from the store and the update channel once, here, and written back as the user changes them.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(SettingsOperations& appState, SettingsStore& settingsStore, LaunchAtLogin& launchAtLogin,
                 TaskExecutor& executor, QWidget* parent = nullptr);
    ~SettingsView() override;

    QSize sizeHint() const override;

    SettingsFormModel& form() noexcept { return form_; }
    const std::vector<RefreshScheduleSlot>& scheduleSlots() const noexcept { return slots_; }

    // The controls, for tests.
    QLineEdit* baseURLField() const noexcept { return baseURLField_; }
    SecretFieldRow* apiKeyRow() const noexcept { return apiKeyRow_; }
    SecretFieldRow* vaultPasswordRow() const noexcept { return vaultPasswordRow_; }
    QPushButton* saveAPIKeyButton() const noexcept { return saveAPIKey_; }
    QPushButton* saveVaultPasswordButton() const noexcept { return saveVaultPassword_; }
    FieldStatusIndicator* accountIndicator() const noexcept { return accountIndicator_; }
    FieldStatusIndicator* vaultIndicator() const noexcept { return vaultIndicator_; }
    QMessageBox* removalDialog(SettingsFormModel::Secret secret) const;
    QAbstractButton* menuBarOption(MenuBarDisplayMode mode) const;
    QLabel* pushStatusLabel() const noexcept { return pushStatus_; }
    QLabel* lastPushLabel() const noexcept { return lastPush_; }
    QPushButton* clearRegistrationButton() const noexcept { return clearRegistration_; }
    QWidget* updatesSection() const noexcept { return updatesSection_; }
    QCheckBox* automaticUpdatesToggle() const noexcept { return automaticUpdates_; }
    QLabel* refreshStatusLabel() const noexcept { return refreshStatus_; }
    const std::vector<ScheduleSlotRow*>& scheduleRows() const noexcept { return scheduleRows_; }
    QAbstractButton* addScheduleButton() const noexcept { return addSchedule_; }
    QCheckBox* launchAtLoginToggle() const noexcept { return launchAtLoginToggle_; }
    QLabel* versionLabel() const noexcept { return version_; }

    // Redraws what the application state's values decide; runs on each of its change signals.
    void redraw();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAccountSection();
    QWidget* buildVaultSection();
    QWidget* buildMenuBarSection();
    QWidget* buildLiveUpdatesSection();
    QWidget* buildUpdatesSection();
    QWidget* buildRefreshSection();
    QWidget* buildFooter();
    SecretFieldRow* bindSecretRow(SettingsFormModel::Secret secret, const QString& label, const QString& clearSavedHelp);
    QMessageBox* buildRemovalDialog(SettingsFormModel::Secret secret);
    void syncRemovalDialog(SettingsFormModel::Secret secret);

    QCoro::Task<> saveSecret(SettingsFormModel::Secret secret);
    QCoro::Task<> confirmRemoval(SettingsFormModel::Secret secret);
    QCoro::Task<> clearPushRegistration();

    // The schedules: rows by position, rebuilt when the list grows or shrinks.
    void rebuildScheduleRows();
    void slotsChanged();
    void removeSlot(std::size_t index);
    void addSlot();
    void launchAtLoginToggled(bool enabled);
    void redrawRefreshStatus();

    SettingsOperations& appState_;
    SettingsStore& settingsStore_;
    LaunchAtLogin& launchAtLogin_;
    SettingsFormModel form_;
    std::vector<RefreshScheduleSlot> slots_;
    MenuBarDisplayMode menuBarDisplayMode_;
    bool automaticUpdatesValue_;

    QVBoxLayout* sections_ = nullptr;
    QLineEdit* baseURLField_ = nullptr;
    SecretFieldRow* apiKeyRow_ = nullptr;
    SecretFieldRow* vaultPasswordRow_ = nullptr;
    QPushButton* saveAPIKey_ = nullptr;
    QPushButton* saveVaultPassword_ = nullptr;
    FieldStatusIndicator* accountIndicator_ = nullptr;
    FieldStatusIndicator* vaultIndicator_ = nullptr;
    QMessageBox* apiKeyRemovalDialog_ = nullptr;
    QMessageBox* vaultPasswordRemovalDialog_ = nullptr;
    QButtonGroup* menuBarOptions_ = nullptr;
    QLabel* pushStatus_ = nullptr;
    QLabel* lastPush_ = nullptr;
    QPushButton* clearRegistration_ = nullptr;
    QWidget* updatesSection_ = nullptr;
    QCheckBox* automaticUpdates_ = nullptr;
    QLabel* refreshStatus_ = nullptr;
    QVBoxLayout* scheduleRowsLayout_ = nullptr;
    std::vector<ScheduleSlotRow*> scheduleRows_;
    QWidget* addScheduleRow_ = nullptr;
    QAbstractButton* addSchedule_ = nullptr;
    QCheckBox* launchAtLoginToggle_ = nullptr;
    QLabel* version_ = nullptr;
};

}  // namespace outlayer
