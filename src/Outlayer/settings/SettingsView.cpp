/*
 * Builds the settings window as one scrolling column of sections: Account, Vault, Menu Bar, Live
 * Updates, an Updates section only when an update channel exists, Refresh, and a footer. The
 * Account and Vault rows write every edit into the owned SettingsFormModel, and the whole view is
 * redrawn from that model and the application state whenever either signals a change. Removal
 * dialogs follow the model's `asking` flag both ways: redraw opens or hides them, and their
 * `finished` handler writes the outcome back. Refresh schedules, the menu bar mode and the
 * automatic-update flag are kept as local copies; each edit goes to the store or the application
 * state at once.
 */
#include "Outlayer/settings/SettingsView.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/settings/FieldStatusIndicator.h"
#include "Outlayer/settings/ScheduleSlotRow.h"
#include "Outlayer/settings/SecretFieldRow.h"
#include "Outlayer/settings/SettingsOperations.h"
#include "Outlayer/settings/WindowCloseWatcher.h"
#include "Outlayer/shell/LaunchAtLogin.h"
#include "Outlayer/widgets/Appearance.h"
#include "Outlayer/widgets/FontRoles.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/SystemSymbols.h"
#include "Outlayer/widgets/ToggleLook.h"
#include "OutlayerKit/diagnostics/BuildVariant.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/storage/SettingsStore.h"
#include "OutlayerUI/config/SecretFieldCopy.h"
#include "OutlayerUI/push/PushStatusText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <unicode/timezone.h>

#include <chrono>
#include <memory>

namespace outlayer {
namespace {

using Secret = SettingsFormModel::Secret;

// The form's width serves both as its minimum and as the width sizeHint asks for; only the height
// differs, 520 at least and 660 ideally.
constexpr int formWidth = 420;
constexpr int formMinimumHeight = 520;
constexpr int formIdealHeight = 660;
// Gap between the two menu bar radio buttons.
constexpr int afterFirstOption = 24;
constexpr int symbolSize = 16;

// Both save buttons take this title. Its ampersand would be a Qt mnemonic marker, so actionRow
// passes it through PlainText::escapedMnemonics first.
const QString verifyAndSave = QStringLiteral("Verify & Save");
// Shown as the application's error when the login item cannot be changed.
const char* const launchAtLoginFailure = "Couldn't update Launch at Login — try again from system settings.";

// Two overloads so that both string views and strings reach PlainText::fromUtf8 without a copy
// made at the call site.
QString fromView(std::string_view text) {
    return PlainText::fromUtf8(text);
}

QString fromStd(const std::string& text) {
    return PlainText::fromUtf8(text);
}

// The rounded group that holds one section's rows.
class FormGroup final : public QWidget {
public:
    explicit FormGroup(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    // The rectangle is inset by half a pixel so the 1-pixel edge, drawn centred on the path, stays
    // inside the widget. The fill is the window colour lightened by 25% in dark appearance and by
    // 4% in light; the edge is the tertiary foreground at half its alpha.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QColor window = palette().color(QPalette::Window);
        painter.fillPath(path, appearanceOf(*this) == Appearance::dark ? window.lighter(125) : window.lighter(104));
        QColor edge = foregroundColor(Foreground::tertiary, palette());
        edge.setAlphaF(edge.alphaF() / 2);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(path);
    }
};

// Caption text in the secondary colour, which follows the palette it is drawn with.
class CaptionLabel final : public QLabel {
public:
    CaptionLabel(const QString& text, QWidget* parent) : QLabel(parent) {
        PlainText::setText(*this, text);
        setFont(FontRoles::font(FontRole::caption));
        setWordWrap(true);
        recolor();
    }

protected:
    // A palette change, such as a switch of appearance, recomputes the caption colour.
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) {
            recolor();
        }
    }

private:
    // The parent's palette is read because this label's own WindowText has been overridden and no
    // longer shows the new base colour. setPalette raises another PaletteChange; the equality test
    // makes that second pass a no-op and ends the loop.
    void recolor() {
        const QPalette inherited = parentWidget() != nullptr ? parentWidget()->palette() : palette();
        const QColor secondary = foregroundColor(Foreground::secondary, inherited);
        if (palette().color(QPalette::WindowText) != secondary) {
            QPalette own = palette();
            own.setColor(QPalette::WindowText, secondary);
            setPalette(own);
        }
    }
};

// Returned as a plain QLabel; callers need nothing beyond it.
QLabel* captionLabel(const QString& text, QWidget* parent) {
    return new CaptionLabel(text, parent);
}

// A section: an optional plain header, then its rows in a rounded group.
QWidget* section(const QString& header, QWidget* header_row, QFormLayout*& rows, QWidget* parent) {
    // A given header_row wins over the header text, and an empty text with no header_row gives no
    // title. `rows` is set to the group's form layout, into which the caller adds the section's
    // rows.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (header_row != nullptr) {
        layout->addWidget(header_row);
    } else if (!header.isEmpty()) {
        QLabel* title = PlainText::label(header, box);
        title->setFont(FontRoles::font(FontRole::headline));
        layout->addWidget(title);
    }
    auto* group = new FormGroup(box);
    rows = new QFormLayout(group);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(group);
    return box;
}

// A push button and the status beside it.
QWidget* actionRow(QPushButton*& button, FieldStatusIndicator*& indicator, QWidget* parent) {
    // The indicator takes the stretch, so the button keeps its natural width and the status fills
    // the rest of the line.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    button = new QPushButton(PlainText::escapedMnemonics(verifyAndSave), row);
    indicator = new FieldStatusIndicator(row);
    layout->addWidget(button);
    layout->addWidget(indicator, 1);
    return row;
}

// A focus change the user made inside the window, not the window losing the keyboard.
bool movesFocusWithinWindow(const QEvent& event) {
    // Callers must pass a focus event; eventFilter checks for FocusOut first. Deactivating the
    // window or opening a popup is not a user move, so switching to another application commits
    // nothing.
    const auto& focus = static_cast<const QFocusEvent&>(event);
    return focus.reason() != Qt::ActiveWindowFocusReason && focus.reason() != Qt::PopupFocusReason;
}

}  // namespace

// The form model shares the same application state, store and executor. Slots, menu bar mode and
// the update flag are copied once here and afterwards kept by the view itself.
SettingsView::SettingsView(SettingsOperations& appState, SettingsStore& settingsStore, LaunchAtLogin& launchAtLogin,
                           TaskExecutor& executor, QWidget* parent)
    : QWidget(parent), appState_(appState), settingsStore_(settingsStore), launchAtLogin_(launchAtLogin),
      form_(appState, settingsStore, executor), slots_(settingsStore.refreshSlots()),
      menuBarDisplayMode_(settingsStore.menuBarDisplayMode()),
      automaticUpdatesValue_(appState.automaticallyChecksForUpdates()) {
    assertMainThread();
    setMinimumSize(formWidth, formMinimumHeight);

    // The content resizes with the scroll area and never scrolls sideways, so wide rows wrap or
    // shrink rather than overflow.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    sections_ = new QVBoxLayout(content);
    sections_->setContentsMargins(20, 20, 20, 20);
    sections_->setSpacing(18);
    sections_->addWidget(buildAccountSection());
    sections_->addWidget(buildVaultSection());
    sections_->addWidget(buildMenuBarSection());
    sections_->addWidget(buildLiveUpdatesSection());
    // Built in every case so that automaticUpdates_ always exists; it is only added to the layout
    // when the channel is available.
    updatesSection_ = buildUpdatesSection();
    // A build without an update channel shows no Updates section at all, and leaves no gap.
    if (appState.updateChannelIsAvailable()) {
        sections_->addWidget(updatesSection_);
    } else {
        updatesSection_->hide();
    }
    sections_->addWidget(buildRefreshSection());
    sections_->addWidget(buildFooter());
    sections_->addStretch(1);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The dialogs must exist before the first redraw and before the model's signal is connected,
    // because syncRemovalDialog dereferences them.
    apiKeyRemovalDialog_ = buildRemovalDialog(Secret::apiKey);
    vaultPasswordRemovalDialog_ = buildRemovalDialog(Secret::vaultPassword);

    connect(&form_, &SettingsFormModel::changed, this, &SettingsView::redraw);
    connect(&appState, &SettingsOperations::credentialsChanged, this, &SettingsView::redraw);
    connect(&appState, &SettingsOperations::pushRegistrationChanged, this, &SettingsView::redraw);
    connect(&appState, &SettingsOperations::refreshStateChanged, this, &SettingsView::redraw);
    // Any window closing disarms both removals; only the window that holds this view also drops
    // unsaved secrets.
    connect(&WindowCloseWatcher::instance(), &WindowCloseWatcher::windowWillClose, this, [this](QWidget* closing) {
        form_.windowWillClose();
        if (closing == window()) {
            form_.settingsWindowClosed();
        }
    });
    // The first redraw fills the labels, indicators and button states, which the builders leave
    // empty.
    redraw();
}

SettingsView::~SettingsView() {
    // The children outlive the form model (QWidget deletes them last), and a field losing the focus as
    // it goes would still reach the model and redraw half-deleted widgets.
    form_.disconnect(this);
    appState_.disconnect(this);
    WindowCloseWatcher::instance().disconnect(this);
    // findChildren searches recursively by default, so rows, fields, buttons and dialogs nested
    // inside sections are disconnected too.
    for (QObject* child : findChildren<QObject*>()) {
        child->disconnect(this);
    }
}

QSize SettingsView::sizeHint() const {
    return {formWidth, formIdealHeight};
}

QWidget* SettingsView::buildAccountSection() {
    QFormLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Account"), nullptr, rows, this);
    // The field starts with the model's text; afterwards redraw keeps it in step.
    baseURLField_ = new QLineEdit(fromStd(form_.baseURLText()), box);
    baseURLField_->setAccessibleName(QStringLiteral("Base URL"));
    baseURLField_->installEventFilter(this);
    // textEdited fires only for user edits, not for redraw's setText, so writing the model's text
    // back into the field cannot loop.
    connect(baseURLField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        form_.setBaseURLText(text.toStdString());
        form_.baseURLTextChanged();
    });
    // Return always checks; leaving the field checks only a changed text (see eventFilter).
    connect(baseURLField_, &QLineEdit::returnPressed, &form_, &SettingsFormModel::commitBaseURL);
    rows->addRow(PlainText::label(QStringLiteral("Base URL"), box), baseURLField_);

    apiKeyRow_ = bindSecretRow(Secret::apiKey, QStringLiteral("API key"), fromView(SecretFieldCopy::removeSavedAPIKey));
    rows->addRow(PlainText::label(apiKeyRow_->label(), box), apiKeyRow_);
    // actionRow fills saveAPIKey_ and accountIndicator_ through its reference parameters.
    rows->addRow(actionRow(saveAPIKey_, accountIndicator_, box));
    connect(saveAPIKey_, &QPushButton::clicked, this, [this] { saveSecret(Secret::apiKey); });
    return box;
}

QWidget* SettingsView::buildVaultSection() {
    QFormLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Vault"), nullptr, rows, this);
    vaultPasswordRow_ = bindSecretRow(Secret::vaultPassword, QStringLiteral("Vault password"),
                                      fromView(SecretFieldCopy::removeSavedVaultPassword));
    rows->addRow(PlainText::label(vaultPasswordRow_->label(), box), vaultPasswordRow_);
    rows->addRow(actionRow(saveVaultPassword_, vaultIndicator_, box));
    connect(saveVaultPassword_, &QPushButton::clicked, this, [this] { saveSecret(Secret::vaultPassword); });
    return box;
}

SecretFieldRow* SettingsView::bindSecretRow(Secret secret, const QString& label, const QString& clearSavedHelp) {
    // Each signal of the row is routed into the model under this row's secret; the row's own state
    // is set only by redraw.
    auto* row = new SecretFieldRow(label, clearSavedHelp, this);
    connect(row, &SecretFieldRow::textChanged, this,
            [this, secret](const QString& text) { form_.setSecretText(secret, text.toStdString()); });
    connect(row, &SecretFieldRow::editingEnded, this, [this, secret] { form_.editingEnded(secret); });
    // The model refuses a cancel while that secret's save is verifying; the field keeps the focus
    // in that case.
    connect(row, &SecretFieldRow::cancelEditingRequested, this, [this, secret, row] {
        if (form_.cancelEdit(secret)) {
            row->setFocused(false);
        }
    });
    connect(row, &SecretFieldRow::clearSavedRequested, this, [this, secret] { form_.armRemoval(secret); });
    return row;
}

QMessageBox* SettingsView::buildRemovalDialog(Secret secret) {
    const bool apiKey = secret == Secret::apiKey;
    // Built once and reopened each time. Window-modal, so only the settings window is blocked.
    auto* dialog = new QMessageBox(this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(fromView(apiKey ? SecretFieldCopy::removeAPIKeyTitle : SecretFieldCopy::removeVaultPasswordTitle));
    dialog->setInformativeText(
        fromView(apiKey ? SecretFieldCopy::removeAPIKeyMessage : SecretFieldCopy::removeVaultPasswordMessage));
    QPushButton* confirm = dialog->addButton(
        PlainText::escapedMnemonics(
            fromView(apiKey ? SecretFieldCopy::removeAPIKeyConfirm : SecretFieldCopy::removeVaultPasswordConfirm)),
        QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(fromView(SecretFieldCopy::cancel), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Return nor Escape removes
    // anything.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    connect(dialog, &QMessageBox::finished, this, [this, secret, dialog, confirm, cancel] {
        // clickedButton may be neither button, for example when the dialog closes without a click;
        // then neither branch runs.
        QAbstractButton* clicked = dialog->clickedButton();
        if (clicked == confirm) {
            confirmRemoval(secret);
        } else if (clicked == cancel) {
            form_.resetRemoval(secret);
        }
        // However the dialog went away, its removal ends disarmed.
        form_.setRemovalAsking(secret, false);
    });
    return dialog;
}

QMessageBox* SettingsView::removalDialog(Secret secret) const {
    return secret == Secret::apiKey ? apiKeyRemovalDialog_ : vaultPasswordRemovalDialog_;
}

// The model is the source of truth; the visibility checks keep repeated redraws from reopening an
// open dialog or hiding a closed one. open() returns at once instead of running a nested event
// loop.
void SettingsView::syncRemovalDialog(Secret secret) {
    QMessageBox* dialog = removalDialog(secret);
    const bool asking = form_.removal(secret).asking;
    if (asking && !dialog->isVisible()) {
        dialog->open();
    } else if (!asking && dialog->isVisible()) {
        dialog->hide();
    }
}

QWidget* SettingsView::buildMenuBarSection() {
    QFormLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Menu Bar"), nullptr, rows, this);
    auto* options = new QWidget(box);
    auto* layout = new QHBoxLayout(options);
    layout->setContentsMargins(0, 0, 0, 0);
    // Button ids are the integer values of MenuBarDisplayMode, so an id converts straight back to
    // a mode.
    menuBarOptions_ = new QButtonGroup(this);
    // Sample figures, not the user's.
    auto* mtd = new QRadioButton(QStringLiteral("$283 (MTD)"), options);
    auto* mtdAndBalance = new QRadioButton(QStringLiteral("$283/$20 (MTD/BAL)"), options);
    ToggleLookStyle::apply(*mtd);
    ToggleLookStyle::apply(*mtdAndBalance);
    menuBarOptions_->addButton(mtd, static_cast<int>(MenuBarDisplayMode::mtd));
    menuBarOptions_->addButton(mtdAndBalance, static_cast<int>(MenuBarDisplayMode::mtdAndBalance));
    layout->addWidget(mtd);
    layout->addSpacing(afterFirstOption);
    layout->addWidget(mtdAndBalance);
    layout->addStretch(1);
    // The initial choice is checked before the connect below, so it stores nothing.
    menuBarOptions_->button(static_cast<int>(menuBarDisplayMode_.value()))->setChecked(true);
    // A switch toggles two buttons, one off and one on; only the one turning on is handled, and a
    // mode equal to the cached one is not stored again.
    connect(menuBarOptions_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        const auto mode = MenuBarDisplayMode(static_cast<MenuBarDisplayMode::Value>(id));
        if (!checked || mode == menuBarDisplayMode_) {
            return;
        }
        menuBarDisplayMode_ = mode;
        appState_.setMenuBarDisplayMode(mode);
    });
    rows->addRow(options);
    return box;
}

QAbstractButton* SettingsView::menuBarOption(MenuBarDisplayMode mode) const {
    return menuBarOptions_->button(static_cast<int>(mode.value()));
}

QWidget* SettingsView::buildLiveUpdatesSection() {
    QFormLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Live Updates"), nullptr, rows, this);
    // Both captions start empty and are filled by redraw.
    pushStatus_ = captionLabel(QString(), box);
    lastPush_ = captionLabel(QString(), box);
    clearRegistration_ = new QPushButton(QStringLiteral("Clear this computer's registration"), box);
    connect(clearRegistration_, &QPushButton::clicked, this, [this] { clearPushRegistration(); });
    rows->addRow(pushStatus_);
    rows->addRow(lastPush_);
    rows->addRow(clearRegistration_);
    return box;
}

QWidget* SettingsView::buildUpdatesSection() {
    QFormLayout* rows = nullptr;
    QWidget* box = section(QStringLiteral("Updates"), nullptr, rows, this);
    // Starts from the value cached in the constructor; each toggle updates the cache and the
    // application state together.
    automaticUpdates_ = new QCheckBox(QStringLiteral("Check for updates automatically"), box);
    automaticUpdates_->setChecked(automaticUpdatesValue_);
    connect(automaticUpdates_, &QCheckBox::toggled, this, [this](bool enabled) {
        automaticUpdatesValue_ = enabled;
        appState_.setAutomaticallyChecksForUpdates(enabled);
    });
    rows->addRow(automaticUpdates_);
    return box;
}

QWidget* SettingsView::buildRefreshSection() {
    // A custom header row puts the refresh status at the right of the title; section receives it
    // in place of a text header.
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* title = PlainText::label(QStringLiteral("Refresh"), header);
    title->setFont(FontRoles::font(FontRole::headline));
    refreshStatus_ = captionLabel(QString(), header);
    // The status stays on one line beside the title.
    refreshStatus_->setWordWrap(false);
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    headerLayout->addWidget(refreshStatus_);

    QFormLayout* rows = nullptr;
    QWidget* box = section(QString(), header, rows, this);
    // Container whose layout rebuildScheduleRows refills.
    auto* slotList = new QWidget(box);
    scheduleRowsLayout_ = new QVBoxLayout(slotList);
    scheduleRowsLayout_->setContentsMargins(0, 0, 0, 0);
    rows->addRow(slotList);

    // Visible only while there are no slots; otherwise the last schedule row carries its own add
    // control.
    addScheduleRow_ = new QWidget(box);
    auto* addLayout = new QHBoxLayout(addScheduleRow_);
    addLayout->setContentsMargins(0, 0, 0, 0);
    auto* add = new QToolButton(addScheduleRow_);
    add->setAutoRaise(true);
    add->setIconSize(QSize(symbolSize, symbolSize));
    PlainText::setToolTip(*add, QStringLiteral("Add a schedule"));
    add->setAccessibleName(QStringLiteral("Add a schedule"));
    connect(add, &QToolButton::clicked, this, &SettingsView::addSlot);
    addSchedule_ = add;
    addLayout->addStretch(1);
    addLayout->addWidget(add);
    rows->addRow(addScheduleRow_);

    launchAtLoginToggle_ = new QCheckBox(QStringLiteral("Launch at login"), box);
    launchAtLoginToggle_->setChecked(settingsStore_.launchAtLogin());
    connect(launchAtLoginToggle_, &QCheckBox::toggled, this, &SettingsView::launchAtLoginToggled);
    rows->addRow(launchAtLoginToggle_);
    // Needs scheduleRowsLayout_ and addScheduleRow_, both set just above.
    rebuildScheduleRows();
    // changeEvent sets the add icon only on a palette change, so a synthetic one gives the button
    // its first icon.
    QEvent paletteChange(QEvent::PaletteChange);
    changeEvent(&paletteChange);
    return box;
}

QWidget* SettingsView::buildFooter() {
    auto* footer = new QWidget(this);
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(captionLabel(QStringLiteral("Refresh runs in the background on the schedules above. You can "
                                                  "always trigger one manually from the menu bar."),
                                   footer));
    layout->addWidget(captionLabel(QStringLiteral("Sends anonymized crash and error diagnostics — no credentials, no "
                                                  "usage data — to Sentry to help fix problems."),
                                   footer));
    version_ = captionLabel(QStringLiteral("Version ") + fromStd(infoPlistString("CFBundleShortVersionString")) +
                                QStringLiteral(" (") + fromStd(infoPlistString("CFBundleVersion")) + QStringLiteral(")"),
                            footer);
    // Selectable so the version can be copied.
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version_);
    return footer;
}

void SettingsView::redraw() {
    assertMainThread();
    // Only a differing text is written back, since setText moves the cursor to the end and would
    // disturb typing.
    if (baseURLField_->text() != fromStd(form_.baseURLText())) {
        baseURLField_->setText(fromStd(form_.baseURLText()));
    }
    // A removal in flight disables both save buttons.
    const bool removalInFlight = appState_.credentialRemovalInFlight();
    struct SecretParts {
        Secret secret;
        SecretFieldRow* row;
        QPushButton* save;
        SecretPresence presence;
    };
    for (const SecretParts& parts : {SecretParts{Secret::apiKey, apiKeyRow_, saveAPIKey_, appState_.apiKeyPresence()},
                                     SecretParts{Secret::vaultPassword, vaultPasswordRow_, saveVaultPassword_,
                                                 appState_.vaultPasswordPresence()}}) {
        parts.row->setText(fromStd(form_.secretText(parts.secret)));
        parts.row->setPresence(parts.presence);
        parts.row->setRemovalArmed(form_.removal(parts.secret).armed);
        // Spaces alone count as typed: the emptiness test does not trim.
        const bool savable = !form_.secretText(parts.secret).empty() &&
                             !form_.secretStatus(parts.secret).is(FieldStatus::Case::verifying) && !removalInFlight;
        // A focused button that turns disabled hands the focus on to the next field, which then
        // selects its text for the next keystroke to replace: the form keeps the focus instead.
        if (!savable && parts.save->hasFocus()) {
            setFocus(Qt::OtherFocusReason);
        }
        parts.save->setEnabled(savable);
        syncRemovalDialog(parts.secret);
    }
    // The Account line combines the base URL and API key statuses; the Vault line shows the
    // password status alone.
    accountIndicator_->setStatus(form_.accountStatus());
    vaultIndicator_->setStatus(form_.vaultStatus());

    // With no registrar attached, the text is the not-registered wording. The clear button needs
    // both a registrar and a device token.
    const std::optional<PushRegistrationState> push = appState_.pushRegistrationState();
    PlainText::setText(*pushStatus_,
                       fromStd(PushStatusText::text(push.value_or(PushRegistrationState::notRegistered()))));
    const std::optional<std::string> lastPush =
        PushStatusText::lastPushText(settingsStore_.lastPushReceivedAt(), std::chrono::system_clock::now());
    PlainText::setText(*lastPush_, fromStd(lastPush.value_or(std::string())));
    // The last-push line is hidden when there is nothing to say.
    lastPush_->setVisible(lastPush.has_value());
    clearRegistration_->setEnabled(push.has_value() && appState_.hasPushDeviceToken());
    redrawRefreshStatus();
}

// Precedence: a running refresh, then the next scheduled time, then "Manual only". ICU's
// createDefault hands ownership to the caller, hence the unique_ptr, and it is read afresh on each
// call.
void SettingsView::redrawRefreshStatus() {
    QString status;
    if (appState_.isRefreshing()) {
        status = QStringLiteral("Refreshing now…");
    } else if (const std::optional<SettingsOperations::TimePoint> next = appState_.nextRefreshAt()) {
        const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        status = QStringLiteral("Next ") +
                 fromStd(Formatters::dayAndTime(*next, std::chrono::system_clock::now(), *zone));
    } else {
        status = QStringLiteral("Manual only");
    }
    PlainText::setText(*refreshStatus_, status);
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The add icon is drawn in the palette's secondary and tertiary colours, so it is redrawn
        // on each palette change.
        addSchedule_->setIcon(SystemSymbols::icon("plus.circle.fill", foregroundColor(Foreground::secondary, palette()),
                                                  foregroundColor(Foreground::tertiary, palette())));
    }
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    // The comparison uses the raw text against the stored URL, so leaving an unchanged field
    // starts no check. The base implementation still runs, and the field gets its event.
    if (watched == baseURLField_ && event->type() == QEvent::FocusOut && movesFocusWithinWindow(*event) &&
        form_.baseURLText() != form_.settingsStore().baseURL()) {
        form_.commitBaseURL();
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> SettingsView::saveSecret(Secret secret) {
    // The view may be destroyed while the save awaits; nothing is touched after resuming unless it
    // still exists.
    QPointer<SettingsView> self(this);
    if (secret == Secret::apiKey) {
        co_await form_.verifyAndSaveAPIKey();
    } else {
        co_await form_.saveVaultPassword();
    }
    if (self.isNull()) {
        co_return;
    }
    // Focus leaves only after a success, so a failed text can be corrected at once.
    if (form_.secretStatus(secret).is(FieldStatus::Case::success)) {
        (secret == Secret::apiKey ? apiKeyRow_ : vaultPasswordRow_)->setFocused(false);
    }
}

// Nothing is touched after the await, so no guard is needed.
QCoro::Task<> SettingsView::confirmRemoval(Secret secret) {
    if (secret == Secret::apiKey) {
        co_await form_.confirmAPIKeyRemoval();
    } else {
        co_await form_.confirmVaultPasswordRemoval();
    }
}

QCoro::Task<> SettingsView::clearPushRegistration() {
    QPointer<SettingsView> self(this);
    // With no registrar attached there is nothing to clear.
    if (!appState_.pushRegistrationState()) {
        co_return;
    }
    // Whatever the service answered, this computer forgets its registration and asks anew.
    co_await appState_.deregisterDevice();
    if (self.isNull()) {
        co_return;
    }
    // Order: drop the token, mark the state not registered, then ask the platform for a new token.
    appState_.forgetPushDeviceToken();
    appState_.setPushRegistrationState(PushRegistrationState::notRegistered());
    appState_.registerForRemoteNotifications();
}

// Rows are rebuilt wholesale after every add or remove. Each binding captures an index, not a
// slot.
void SettingsView::rebuildScheduleRows() {
    for (ScheduleSlotRow* row : scheduleRows_) {
        row->hide();
        // Possibly the row whose button is being handled: deleted once that is over.
        row->deleteLater();
    }
    scheduleRows_.clear();
    const std::size_t count = slots_.size();
    for (std::size_t index = 0; index < count; ++index) {
        ScheduleSlotRow::Binding binding{
            [this, index] { return index < slots_.size() ? slots_[index] : RefreshScheduleSlot::defaultSlot(); },
            [this, index](const RefreshScheduleSlot& slot) {
                if (index < slots_.size()) {
                    slots_[index] = slot;
                    slotsChanged();
                }
            }};
        std::function<void()> onAdd;
        // Only the last row offers an add, and only below the cap; with two slots, row 1 gets it
        // when 2 is less than maxSlots.
        if (index + 1 == count && count < static_cast<std::size_t>(RefreshScheduleSlot::maxSlots)) {
            onAdd = [this] { addSlot(); };
        }
        auto* row = new ScheduleSlotRow(std::move(binding), [this, index] { removeSlot(index); }, std::move(onAdd),
                                        scheduleRowsLayout_->parentWidget());
        scheduleRowsLayout_->addWidget(row);
        row->show();
        scheduleRows_.push_back(row);
    }
    // The standalone add row appears only for an empty list, so an add is always reachable.
    addScheduleRow_->setVisible(slots_.empty());
}

void SettingsView::slotsChanged() {
    // The store normalises what it keeps; the form goes on showing the list as edited.
    settingsStore_.setRefreshSlots(slots_);
    appState_.scheduleChanged();
}

void SettingsView::removeSlot(std::size_t index) {
    // A stale row's index past the end is ignored.
    if (index >= slots_.size()) {
        return;
    }
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
    slotsChanged();
    rebuildScheduleRows();
}

// No cap check here: the cap is kept by rebuildScheduleRows, which offers an add only on an empty
// list or on the last row below maxSlots.
void SettingsView::addSlot() {
    slots_.push_back(RefreshScheduleSlot::defaultSlot());
    slotsChanged();
    rebuildScheduleRows();
}

void SettingsView::launchAtLoginToggled(bool enabled) {
    // The system setting changes first; the store is written only after it succeeds.
    try {
        launchAtLogin_.setEnabled(enabled);
        settingsStore_.setLaunchAtLogin(enabled);
    } catch (...) {
        // The toggle stays as the user set it; the stored value keeps the old one.
        captureOperationError(ErrorClassifier::classify(std::current_exception()), "setLaunchAtLogin");
        appState_.setLastError(std::string(launchAtLoginFailure));
    }
}

}  // namespace outlayer
