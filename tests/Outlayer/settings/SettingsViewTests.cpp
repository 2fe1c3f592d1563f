#include "QtPrinting.h"
#include "SettingsFixture.h"
#include "WidgetRendering.h"

#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/settings/FieldStatusIndicator.h"
#include "Outlayer/settings/ScheduleSlotRow.h"
#include "Outlayer/settings/SecretFieldRow.h"
#include "Outlayer/settings/SettingsView.h"
#include "Outlayer/shell/LaunchAtLogin.h"
#include "Outlayer/shell/SettingsWindowController.h"
#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerUI/config/SecretFieldCopy.h"
#include "OutlayerUI/status/ErrorText.h"
#include "standin/StandinService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QtTestSupport.h"

namespace outlayer {
namespace {

using testing::Sentence;
using testing::SettingsFixture;
using Secret = SettingsFormModel::Secret;
using namespace std::chrono_literals;

constexpr const char* serviceKey = "ol_test_settings_key";

// What the key save asks of the service: the account behind the key, on the pool, with the failure
// worded for the settings window. The application's full save does more; this is the service's part.
QCoro::Task<Sentence> checkKeyWithService(std::string baseURL, std::string key) {
    // The lambda owns its own copies of the URL and key, so it does not depend on the caller's
    // strings. It returns an empty Sentence when the service accepts the key and the error's
    // wording otherwise.
    auto ask = [baseURL = std::move(baseURL), key = std::move(key)](std::stop_token stop) -> Sentence {
        try {
            // Any exception, such as the service rejecting the key, leaves this line and lands in
            // the catch below.
            APIClient(baseURL, key, std::make_shared<CurlTransport>()).me(std::move(stop));
            return std::nullopt;
        } catch (...) {
            // Every exception is worded for the settings window; the test only checks that the
            // message is not empty.
            return ErrorText::settingsMessage(std::current_exception());
        }
    };
    // A default-constructed std::stop_token can never be stopped, so nothing here cancels the
    // check.
    co_return co_await BackgroundWork::runBlocking(std::stop_token(), std::move(ask));
}

// The entry sits inside the fixture's folder, so writing and removing it touches only that folder.
std::filesystem::path autostartEntry(const SettingsFixture& fixture) {
    return std::filesystem::path(fixture.folder.path().toStdString()) / "autostart" / "outlayer.desktop";
}

// Base classes are built before members, so the fixture's folder already exists when the autostart
// member below is initialised from *this.
class SettingsViewTest : public ::testing::Test, protected SettingsFixture {
protected:
    std::unique_ptr<LaunchAtLogin> autostart =
        std::make_unique<LaunchAtLogin>(autostartEntry(*this), std::vector<std::string>{"/usr/bin/outlayer"});
    // Null until build(); several tests reset it and build or construct another.
    std::unique_ptr<SettingsView> view;

    void build() {
        view = std::make_unique<SettingsView>(appState, store, *autostart, executor);
        view->resize(420, 660);
        view->show();
        // Focus changes, and the checks that fire on leaving a field, only take effect in the
        // active window, hence the wait. The ASSERT in this void helper returns only from build,
        // not from the calling test.
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    void TearDown() override {
        // The view goes first, then the background work is drained.
        view.reset();
        BackgroundWork::drain();
    }
    // Moves the focus to the base URL field, away from the secret rows.
    void focusBaseURL() { view->baseURLField()->setFocus(Qt::TabFocusReason); }
};

TEST_F(SettingsViewTest, VerifyAndSaveAgainstTheServiceShowsTheCheckMarkOrTheRedSentence) {
    standin::StandinService::Options options;
    options.account = standin::demoAccount(serviceKey);
    standin::StandinService service(std::move(options));
    appState.saveAPIKeyBy = [url = service.baseURL()](std::string key) {
        return checkKeyWithService(url, std::move(key));
    };
    build();

    struct Case {
        std::string pasted;
        bool accepted;
    };
    // The wrong key runs first. Its failure leaves the text in the field, which the next case's
    // select-all and paste replace.
    for (const Case& c : {Case{"wrong-key\r\n", false}, Case{std::string(serviceKey) + "\r\n", true}}) {
        SCOPED_TRACE(c.pasted);
        SecretFieldRow& row = *view->apiKeyRow();
        // Focusing and selecting everything makes the paste replace whatever text the row already
        // holds.
        row.setFocused(true);
        row.field()->selectAll();
        QGuiApplication::clipboard()->setText(QString::fromStdString(c.pasted));
        row.field()->paste();
        // The pasted key reaches the form without its line break.
        const std::string key = c.pasted.substr(0, c.pasted.size() - 2);
        EXPECT_EQ(view->form().apiKeyText(), key);
        ASSERT_TRUE(view->saveAPIKeyButton()->isEnabled());
        view->saveAPIKeyButton()->click();
        // The button stays disabled while the key is being verified.
        EXPECT_FALSE(view->saveAPIKeyButton()->isEnabled());  // verifying
        // Polls until the status leaves verifying; on timeout the ASSERT ends the test.
        ASSERT_TRUE(testing::waitUntil([this] { return !view->form().apiKeyStatus().is(FieldStatus::Case::verifying); }));
        // The service received the trimmed key, not the pasted text with its line break.
        EXPECT_EQ(service.lastRequest("GET /me").headers.value("Authorization"), "Bearer " + key);

        FieldStatusIndicator& indicator = *view->accountIndicator();
        // The picture is taken only after the status has settled.
        const QImage image = indicator.grab().toImage();
        if (c.accepted) {
            EXPECT_EQ(indicator.status(), FieldStatus::success());
            // An accepted key is cleared from the form and the row gives up the focus.
            EXPECT_EQ(view->form().apiKeyText(), "");
            EXPECT_FALSE(row.isFocused());
        } else {
            ASSERT_TRUE(indicator.status().is(FieldStatus::Case::failure));
            EXPECT_FALSE(indicator.status().message().empty());
            EXPECT_EQ(view->form().apiKeyText(), key);  // kept for correcting
        }
        const QColor wanted = c.accepted ? FieldStatusIndicator::successColor(indicator.palette())
                                         : FieldStatusIndicator::failureColor(indicator.palette());
        // Counts pixels within a tolerance of 40 of the status colour. More than 10 must match, so
        // the indicator has to be drawn in that colour, not merely carry the status.
        int matching = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                matching += testing::sameColor(image.pixelColor(x, y), wanted, 40) ? 1 : 0;
            }
        }
        EXPECT_GT(matching, 10) << "the indicator draws in the status colour";
    }
}

TEST_F(SettingsViewTest, RemovalDialogsConfirmOrCancelAndAlwaysEndDisarmed) {
    // Both secrets count as saved, so both rows offer their remove-saved button.
    appState.apiKey = SecretPresence::set();
    appState.vaultPassword = SecretPresence::set();
    build();
    struct Case {
        Secret secret;
        bool confirm;
    };
    // Each secret is first cancelled, then confirmed, giving four runs of the same dialog.
    for (const Case& c : {Case{Secret::apiKey, false}, Case{Secret::apiKey, true}, Case{Secret::vaultPassword, false},
                          Case{Secret::vaultPassword, true}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.secret)) + (c.confirm ? " confirm" : " cancel"));
        SecretFieldRow& row = c.secret == Secret::apiKey ? *view->apiKeyRow() : *view->vaultPasswordRow();
        QMessageBox& dialog = *view->removalDialog(c.secret);
        // The click only arms the removal; no dialog is shown yet.
        row.removeSavedButton()->click();
        EXPECT_TRUE(view->form().removal(c.secret).armed);
        EXPECT_FALSE(dialog.isVisible());
        // The dialog opens once the focus leaves the emptied field.
        focusBaseURL();  // leaving the empty field asks
        ASSERT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.text().toStdString(), c.secret == Secret::apiKey ? SecretFieldCopy::removeAPIKeyTitle
                                                                           : SecretFieldCopy::removeVaultPasswordTitle);
        const std::string wantedButton(c.confirm ? (c.secret == Secret::apiKey ? SecretFieldCopy::removeAPIKeyConfirm
                                                                                : SecretFieldCopy::removeVaultPasswordConfirm)
                                                 : SecretFieldCopy::cancel);
        // Picks the dialog button by its visible text; if two matched, the last one would win.
        QAbstractButton* button = nullptr;
        for (QAbstractButton* candidate : dialog.buttons()) {
            if (candidate->text().toStdString() == wantedButton) {
                button = candidate;
            }
        }
        ASSERT_NE(button, nullptr);
        // Counts are taken before the click, so the comparisons below see only this click's
        // effect.
        const std::size_t keyClears = appState.apiKeyClears.size();
        const int passwordClears = appState.vaultPasswordClears;
        button->click();
        ASSERT_TRUE(testing::waitUntil([&dialog] { return !dialog.isVisible(); }));
        // Whether confirmed or cancelled, the removal returns to its default, disarmed value.
        EXPECT_EQ(view->form().removal(c.secret), PendingSecretRemoval{});
        const bool keyRemoved = appState.apiKeyClears.size() > keyClears;
        const bool passwordRemoved = appState.vaultPasswordClears > passwordClears;
        EXPECT_EQ(keyRemoved, c.confirm && c.secret == Secret::apiKey);
        EXPECT_EQ(passwordRemoved, c.confirm && c.secret == Secret::vaultPassword);
        if (keyRemoved) {
            // Answers the new clear with no error, so the request is not left pending into the
            // next case.
            appState.apiKeyClears.back()->answer(std::nullopt);
        }
        // The saved-secret dots are still visible after both cancel and confirm.
        EXPECT_TRUE(row.savedDots()->isVisible());
    }
}

TEST_F(SettingsViewTest, ClosingTheWindowDisarmsRemovalsAndDropsTypedSecrets) {
    appState.apiKey = SecretPresence::set();
    build();
    // Arms the key removal; moving the focus then opens its dialog.
    view->apiKeyRow()->removeSavedButton()->click();
    focusBaseURL();
    ASSERT_TRUE(view->removalDialog(Secret::apiKey)->isVisible());
    view->vaultPasswordRow()->setFocused(true);
    // Half-typed vault password that closing must throw away.
    QTest::keyClicks(view->vaultPasswordRow()->field(), QStringLiteral("half typed"));
    EXPECT_EQ(view->form().vaultPasswordText(), "half typed");

    // Closing hides the open dialog and disarms the removal without confirming it.
    view->close();
    EXPECT_FALSE(view->removalDialog(Secret::apiKey)->isVisible());
    EXPECT_EQ(view->form().apiKeyRemoval(), PendingSecretRemoval{});
    // After showing the window again, the typed password is gone both from the row and from the
    // form.
    view->show();
    EXPECT_EQ(view->vaultPasswordRow()->text(), QString());
    EXPECT_EQ(view->form().vaultPasswordText(), "");
    // No clear was requested, so closing never counts as a confirmation.
    EXPECT_TRUE(appState.apiKeyClears.empty());
}

TEST_F(SettingsViewTest, TheViewGoesCleanlyWhileAFieldHasTheFocusAndASaveWaits) {
    appState.apiKey = SecretPresence::set();
    build();
    view->apiKeyRow()->removeSavedButton()->click();
    view->form().setVaultPasswordText("pw");
    // Leaves a vault save pending in vaultPasswordSaves[0].
    view->saveVaultPasswordButton()->click();
    ASSERT_TRUE(view->apiKeyRow()->isFocused());
    // The view is destroyed while a field has focus, a removal is armed and a save waits; the test
    // passes if nothing crashes here or below.
    view.reset();
    // Answering the save after the view is gone.
    appState.vaultPasswordSaves[0]->answer(std::nullopt);  // the answer finds nothing to update
}

TEST_F(SettingsViewTest, ASavedKeyLeavesNoFieldWithTheFocusOrASelection) {
    build();
    struct Case {
        const char* how;
        std::function<void(QPushButton&)> press;
    };
    const std::vector<Case> cases{
        {"clicked", [](QPushButton& save) { QTest::mouseClick(&save, Qt::LeftButton); }},
        {"pressed from the keyboard",
         [](QPushButton& save) {
             // The keyboard path focuses the button first, then Space presses it.
             save.setFocus(Qt::TabFocusReason);
             QTest::keyClick(&save, Qt::Key_Space);
         }},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].how);
        // A typed password waits in the next field, where a keystroke would replace a selection.
        view->vaultPasswordRow()->setText(QStringLiteral("typed vault words"));
        SecretFieldRow& key = *view->apiKeyRow();
        key.setFocused(true);
        QTest::keyClicks(key.field(), QStringLiteral("sk-typed"));
        QPushButton& save = *view->saveAPIKeyButton();
        ASSERT_TRUE(save.isEnabled());
        cases[index].press(save);
        // Each case adds exactly one save request, so the index-th request belongs to this case.
        ASSERT_EQ(appState.apiKeySaves.size(), index + 1);
        appState.apiKeySaves[index]->answer(std::nullopt);
        // Lets queued reactions to the answer run before focus and selection are checked.
        QApplication::processEvents();
        ASSERT_EQ(view->form().apiKeyStatus(), FieldStatus::success());

        EXPECT_FALSE(key.isFocused());
        const QWidget* focus = QApplication::focusWidget();
        // Either nothing has focus or the focused widget is not a line edit. The failure message,
        // which dereferences focus, is built only when the check fails, and by then focus is not
        // null.
        EXPECT_TRUE(focus == nullptr || qobject_cast<const QLineEdit*>(focus) == nullptr)
            << "the focus went to " << focus->metaObject()->className() << " "
            << focus->accessibleName().toStdString();
        // No line edit in the view may be left with selected text.
        for (const QLineEdit* field : view->findChildren<QLineEdit*>()) {
            EXPECT_FALSE(field->hasSelectedText()) << field->accessibleName().toStdString();
        }
        // The vault row's typed text survives the key save untouched.
        EXPECT_EQ(view->vaultPasswordRow()->text(), QStringLiteral("typed vault words"));
    }
}

TEST_F(SettingsViewTest, SaveButtonsFollowTypedTextTheirOwnVerifyingAndARemovalInFlight) {
    build();
    view->form().setAPIKeyText("   ");  // spaces count as typed
    view->form().setVaultPasswordText("pw");
    EXPECT_TRUE(view->saveAPIKeyButton()->isEnabled());
    // The key save now waits in apiKeySaves[0].
    view->saveAPIKeyButton()->click();
    EXPECT_FALSE(view->saveAPIKeyButton()->isEnabled());
    // The vault button does not depend on the key's verifying state.
    EXPECT_TRUE(view->saveVaultPasswordButton()->isEnabled());
    // A removal in flight, announced through credentialsChanged, disables the other save buttons.
    appState.removalInFlight = true;
    emit appState.credentialsChanged();
    EXPECT_FALSE(view->saveVaultPasswordButton()->isEnabled());
    appState.removalInFlight = false;
    // Once the removal has ended and the key save is answered, the vault button is enabled again.
    appState.apiKeySaves[0]->answer(std::nullopt);
    EXPECT_TRUE(view->saveVaultPasswordButton()->isEnabled());
    EXPECT_FALSE(view->saveAPIKeyButton()->isEnabled());  // the saved text is gone
}

TEST_F(SettingsViewTest, BaseURLChecksOnReturnAlwaysAndOnLeavingOnlyWhenTheTextDiffersFromTheStoredOne) {
    build();
    focusBaseURL();
    // Moving from the unchanged base URL field to the key row queues no check.
    view->apiKeyRow()->setFocused(true);
    EXPECT_EQ(executor.pending(), 0u) << "leaving the stored text as it is checks nothing";

    focusBaseURL();
    // Return queues a check even though the text equals the stored one.
    QTest::keyClick(view->baseURLField(), Qt::Key_Return);
    EXPECT_EQ(executor.pending(), 1u) << "Return checks even the stored text";
    // Running the queued work produces the probe; answering it with no error and the save with
    // true turns the indicator to success.
    executor.runAll();
    appState.probes.back()->answer(std::nullopt);
    appState.baseURLSaves.back()->answer(true);
    EXPECT_EQ(view->accountIndicator()->status(), FieldStatus::success());

    // Moves the cursor to the end without selecting, so the Space below appends rather than
    // replaces.
    view->baseURLField()->end(false);
    QTest::keyClick(view->baseURLField(), Qt::Key_Space);
    // For example, a stored URL "X" becomes "X " in the form.
    EXPECT_EQ(view->form().baseURLText(), std::string(testing::storedBaseURL) + " ");
    // Any edit puts the indicator back to idle.
    EXPECT_EQ(view->accountIndicator()->status(), FieldStatus::idle());
    view->apiKeyRow()->setFocused(true);
    // Leaving with changed text queues a new check; the count is 1 again because runAll already
    // emptied the queue.
    EXPECT_EQ(executor.pending(), 1u) << "a trailing space is a change";
}

TEST_F(SettingsViewTest, EditingSlotsRewritesTheSettingsFileAndReArmsTheScheduler) {
    build();
    // With no stored slots the view shows the single default slot.
    ASSERT_EQ(view->scheduleRows().size(), 1u);  // nothing stored: the one default slot
    // The standalone add button is hidden while a row offers its own add button.
    EXPECT_FALSE(view->addScheduleButton()->isVisible());
    ScheduleSlotRow& row = *view->scheduleRows()[0];
    EXPECT_TRUE(row.addButton()->isVisible());

    row.timePicker()->setTime(QTime(17, 45));
    EXPECT_EQ(appState.scheduleChanges, 1);
    // A fresh SettingsStore over the same file, so the checks read what was written to disk rather
    // than the view's copy.
    const auto reread = [this] { return SettingsStore(std::make_shared<SettingsFile>(settingsPath), "").refreshSlots(); };
    ASSERT_EQ(reread().size(), 1u);
    // The default slot's weekdays are kept and only the time changes to 17:45.
    EXPECT_EQ(reread()[0], RefreshScheduleSlot(RefreshScheduleSlot::defaultSlot().weekdays, 17, 45));

    // Add up to four: only the last row offers to add, and none once there are four.
    for (int count = 2; count <= 4; ++count) {
        view->scheduleRows().back()->addButton()->click();
        // Processes pending deferred deletions, so replaced rows are gone before the rows are
        // counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(view->scheduleRows().size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < view->scheduleRows().size(); ++i) {
            // isVisibleTo(view) judges visibility relative to the view. With three rows only row 2
            // shows add; with four rows none does.
            EXPECT_EQ(view->scheduleRows()[i]->addButton()->isVisibleTo(view.get()), count < 4 && i + 1 == view->scheduleRows().size());
        }
    }
    EXPECT_EQ(reread().size(), 4u);
    // Four changes: one time edit plus three additions.
    EXPECT_EQ(appState.scheduleChanges, 4);

    // Rows are kept by position: removing the first leaves the former second at index 0.
    view->scheduleRows()[1]->timePicker()->setTime(QTime(6, 5));
    view->scheduleRows()[0]->removeButton()->click();
    ASSERT_EQ(view->scheduleSlots().size(), 3u);
    EXPECT_EQ(view->scheduleRows()[0]->timePicker()->time(), QTime(6, 5));
    // Each click removes the current first row until none are left.
    while (!view->scheduleRows().empty()) {
        view->scheduleRows()[0]->removeButton()->click();
    }
    EXPECT_TRUE(reread().empty());
    // With no rows, the standalone add button is the only way to add one.
    EXPECT_TRUE(view->addScheduleButton()->isVisibleTo(view.get()));
    view->addScheduleButton()->click();
    ASSERT_EQ(view->scheduleRows().size(), 1u);
    // Adding from an empty list gives the default slot again.
    EXPECT_EQ(view->scheduleSlots()[0], RefreshScheduleSlot::defaultSlot());
}

TEST_F(SettingsViewTest, LaunchAtLoginWritesTheAutostartEntryAndReportsAFailureWithoutStoringIt) {
    build();
    view->launchAtLoginToggle()->click();
    EXPECT_TRUE(std::filesystem::exists(autostartEntry(*this)));
    EXPECT_TRUE(store.launchAtLogin());
    view->launchAtLoginToggle()->click();
    EXPECT_FALSE(std::filesystem::exists(autostartEntry(*this)));
    EXPECT_FALSE(store.launchAtLogin());
    EXPECT_TRUE(appState.lastErrors.empty());

    // An entry whose folder is a file cannot be written.
    const std::filesystem::path blocked = std::filesystem::path(folder.path().toStdString()) / "not-a-folder";
    // Creating a file where the entry's folder should be makes the entry impossible to write.
    std::ofstream(blocked) << "x";
    LaunchAtLogin unwritable(blocked / "outlayer.desktop", {"/usr/bin/outlayer"});
    // The old view is destroyed before a new one is built around the unwritable entry.
    view.reset();
    view = std::make_unique<SettingsView>(appState, store, unwritable, executor);
    view->launchAtLoginToggle()->click();
    // The toggle stays checked while the store keeps false and the failure is reported once.
    EXPECT_TRUE(view->launchAtLoginToggle()->isChecked());
    EXPECT_FALSE(store.launchAtLogin());
    ASSERT_EQ(appState.lastErrors.size(), 1u);
    EXPECT_EQ(appState.lastErrors[0], "Couldn't update Launch at Login — try again from system settings.");
    // The view holds a reference to unwritable, so it must be destroyed before unwritable goes out
    // of scope.
    view.reset();
}

TEST_F(SettingsViewTest, LiveUpdatesTextFollowsTheRegistrarAndClearingForgetsTheRegistration) {
    struct Case {
        std::optional<PushRegistrationState> state;
        bool token;
        std::string text;
        bool clearEnabled;
    };
    // Each row: registrar state, whether a device token exists, the expected status text and
    // whether clearing is enabled.
    const std::vector<Case> cases = {
        {std::nullopt, false, "Off — Outlayer updates when you open it.", false},
        {PushRegistrationState::notRegistered(), true, "Off — Outlayer updates when you open it.", true},
        {PushRegistrationState::pending(), false, "Setting up…", false},
        {PushRegistrationState::registered(), true, "Registered with the push service.", true},
        {PushRegistrationState::failed("Can't <b>register</b> now."), true, "Can't <b>register</b> now.", true},
    };
    build();
    for (const Case& c : cases) {
        appState.push = c.state;
        appState.deviceToken = c.token;
        // The view re-reads the push state when this signal is emitted.
        emit appState.pushRegistrationChanged();
        EXPECT_EQ(view->pushStatusLabel()->text().toStdString(), c.text);
        // Plain text, so the failure text containing <b> is shown literally and not as markup.
        EXPECT_EQ(view->pushStatusLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(view->clearRegistrationButton()->isEnabled(), c.clearEnabled) << c.text;
    }

    appState.push = PushRegistrationState::conflict();
    appState.deviceToken = true;
    emit appState.pushRegistrationChanged();
    EXPECT_NE(view->pushStatusLabel()->text().indexOf(QStringLiteral("different Outlayer account")), -1);
    // Clearing first asks the service to release the registration.
    view->clearRegistrationButton()->click();
    ASSERT_EQ(appState.deregistrations.size(), 1u);
    EXPECT_EQ(appState.tokenForgets, 0);  // waits for the service first
    // Even a failed release forgets the token, resets the state and asks for a new registration.
    appState.deregistrations[0]->answer(false);  // a failed release still clears locally
    EXPECT_EQ(appState.tokenForgets, 1);
    EXPECT_EQ(appState.push, PushRegistrationState::notRegistered());
    EXPECT_EQ(appState.remoteRegistrationRequests, 1);
    EXPECT_EQ(view->pushStatusLabel()->text().toStdString(), "Off — Outlayer updates when you open it.");
    EXPECT_FALSE(view->clearRegistrationButton()->isEnabled());
    // After clearing, the last-push line is hidden.
    EXPECT_FALSE(view->lastPushLabel()->isVisibleTo(view.get()));
}

TEST_F(SettingsViewTest, TheLastPushShowsWhenOneWasReceived) {
    // Five seconds ago reads as "just now".
    store.setLastPushReceivedAt(std::chrono::system_clock::now() - 5s);
    build();
    EXPECT_TRUE(view->lastPushLabel()->isVisibleTo(view.get()));
    EXPECT_EQ(view->lastPushLabel()->text(), QStringLiteral("Last update received just now."));
}

TEST_F(SettingsViewTest, MenuBarChoiceWritesOnlyARealChange) {
    store.setMenuBarDisplayMode(MenuBarDisplayMode::mtdAndBalance);
    build();
    EXPECT_TRUE(view->menuBarOption(MenuBarDisplayMode::mtdAndBalance)->isChecked());
    // Clicking the option that is already checked writes nothing.
    view->menuBarOption(MenuBarDisplayMode::mtdAndBalance)->click();
    EXPECT_TRUE(appState.displayModes.empty());
    view->menuBarOption(MenuBarDisplayMode::mtd)->click();
    EXPECT_EQ(appState.displayModes, std::vector<MenuBarDisplayMode>{MenuBarDisplayMode::mtd});
}

TEST_F(SettingsViewTest, TheUpdatesSectionShowsOnlyWithAnUpdateChannel) {
    build();
    EXPECT_FALSE(view->updatesSection()->isVisibleTo(view.get()));
    // The flags are changed before a new view is built rather than signalled to the existing one.
    view.reset();
    appState.updatesAvailable = true;
    appState.automaticUpdates = true;
    build();
    EXPECT_TRUE(view->updatesSection()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->automaticUpdatesToggle()->isChecked());
    view->automaticUpdatesToggle()->click();
    // Unchecking writes exactly one value, false.
    EXPECT_EQ(appState.automaticUpdateWrites, std::vector<bool>{false});
}

TEST_F(SettingsViewTest, RefreshHeaderSaysRefreshingManualOrTheNextTime) {
    build();
    EXPECT_EQ(view->refreshStatusLabel()->text(), QStringLiteral("Manual only"));
    appState.nextRefresh = std::chrono::system_clock::now() + 1h;
    emit appState.refreshStateChanged();
    // A future next refresh replaces "Manual only" with a "Next" line.
    EXPECT_TRUE(view->refreshStatusLabel()->text().startsWith(QStringLiteral("Next ")));
    appState.refreshing = true;
    emit appState.refreshStateChanged();
    // Refreshing takes precedence over the scheduled time.
    EXPECT_EQ(view->refreshStatusLabel()->text(), QStringLiteral("Refreshing now…"));
    EXPECT_TRUE(view->versionLabel()->text().startsWith(QStringLiteral("Version ")));
}

TEST_F(SettingsViewTest, TheWholeWindowRendersInLightAndDark) {
    appState.apiKey = SecretPresence::set();
    // The vault password is shown as impossible to check while the screen is locked.
    appState.vaultPassword = SecretPresence::cannotCheck(KeychainFailureKind::lockedScreen);
    appState.push = PushRegistrationState::registered();
    appState.deviceToken = true;
    appState.nextRefresh = std::chrono::system_clock::now() + 26h;
    build();
    view->form().setVaultPasswordText("typed");
    // The vault save fails at once with this sentence, so its red failure status appears in the
    // pictures.
    appState.saveVaultPasswordAtOnce = Sentence("Invalid vault password.");
    view->saveVaultPasswordButton()->click();
    for (const testing::Look look : {testing::Look::light, testing::Look::dark}) {
        view->setPalette(testing::paletteFor(look));
        // The height is the scroll area content's ideal height, so the picture holds the whole
        // form and not only the 660-pixel window.
        const QSize whole(420, view->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"))
                                   ->findChildren<QWidget*>()[0]->sizeHint().height());
        const QImage image = testing::render(*view, whole, look);
        EXPECT_TRUE(testing::keepPng(image, QStringLiteral("settings-window-") + QString::fromLatin1(testing::lookName(look))));
        {
            // The same form with a 13-point desktop font, for people to look at.
            const testing::DesktopFont desktop(13);
            SettingsView large(appState, store, *autostart, executor);
            large.resize(whole.width(), 660);
            large.show();
            const QSize largeWhole(whole.width(), large.findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"))
                                                      ->findChildren<QWidget*>()[0]->sizeHint().height());
            testing::keepPng(testing::render(large, largeWhole, look),
                             QStringLiteral("settings-window-13pt-") + QString::fromLatin1(testing::lookName(look)));
        }
        // The vault's failure is drawn in red somewhere in the window.
        int red = 0;
        const QColor wanted = FieldStatusIndicator::failureColor(view->palette());
        for (int y = 0; y < image.height(); y += 1) {
            for (int x = 0; x < image.width(); x += 1) {
                red += testing::sameColor(image.pixelColor(x, y), wanted, 40) ? 1 : 0;
            }
        }
        EXPECT_GT(red, 20) << testing::lookName(look);
    }
}

// It runs a second time at 120 dpi (tests/CMakeLists.txt), where the screen is 640 logical pixels
// high, less than the form's ideal 660: the window is then capped with its frame and the form scrolls.
TEST_F(SettingsViewTest, InItsWindowTheFormFitsTheScreenAndScrollsToItsFooter) {
    // The space the primary screen leaves for windows; the window's frame must fit inside it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QPointer<SettingsView> form;
    // The controller creates the window and calls this factory to make the form inside it;
    // QPointer becomes null if the window deletes the form.
    SettingsWindowController controller([&](QWidget* window) {
        return form = new SettingsView(appState, store, *autostart, executor, window);
    });
    controller.showWindow();
    QWidget& window = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_TRUE(available.contains(window.frameGeometry()));

    auto* scroll = form->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar& bar = *scroll->verticalScrollBar();
    // Scrolls to the bottom, then lets the layout settle before measuring.
    bar.setValue(bar.maximum());
    QApplication::processEvents();
    const QWidget& viewport = *scroll->viewport();
    // The viewport's rectangle in global coordinates, compared with the version label's, also
    // global.
    const QRect shown(viewport.mapToGlobal(QPoint(0, 0)), viewport.size());
    const QLabel& version = *form->versionLabel();
    const QRect footer(version.mapToGlobal(QPoint(0, 0)), version.size());
    // The footer must be visible inside the scrolled viewport and inside the screen.
    EXPECT_TRUE(shown.contains(footer));
    EXPECT_TRUE(available.contains(footer));
    // The picture's name carries the screen height, so the two runs keep separate pictures.
    testing::keepPng(testing::screenPicture({&window}, available, testing::Look::light),
                     QStringLiteral("settings-window-at-its-footer-on-a-%1-high-screen").arg(available.height()));
}

}  // namespace
}  // namespace outlayer
