/*
 * Tests the secret field row: a password-style field with saved-value dots, reveal, clear-typed
 * and remove-saved controls, and a keyring notice. ShownRow puts the row in a shown, active window
 * beside a second line edit and moves the focus there, so each test starts unfocused and can end
 * editing by moving the focus away. The tests cover pasting with line breaks, which controls show
 * for each presence, typed-text and focus state, the remove request and armed removal, Escape, and
 * the reveal ending when any window closes.
 */
#include "QtPrinting.h"

#include "Outlayer/settings/SecretFieldRow.h"
#include "OutlayerUI/config/SecretFieldCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace outlayer {
namespace {

// A row in a shown, active window, with a second field to move the focus to.
struct ShownRow {
    QWidget window;
    // Both widgets start without a parent; the layout in the constructor reparents them into the
    // window, which then deletes them with itself.
    SecretFieldRow* row = new SecretFieldRow(QStringLiteral("API key"), QStringLiteral("Remove the saved API key"));
    QLineEdit* elsewhere = new QLineEdit();

    ShownRow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(row);
        layout->addWidget(elsewhere);
        window.resize(420, 100);
        window.show();
        // Focus changes only reach widgets in the active window, so the constructor waits for
        // activation before any test moves the focus.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The row starts without the focus that activation gave its field.
        elsewhere->setFocus();
    }
};

TEST(SecretFieldRowTest, APastedKeyLosesItsLineBreaksAndTheFieldHidesIt) {
    ShownRow shown;
    QSignalSpy published(shown.row, &SecretFieldRow::textChanged);
    shown.row->setFocused(true);
    // The trailing carriage return and line feed must be stripped both from the row's text and
    // from what textChanged publishes.
    QGuiApplication::clipboard()->setText(QStringLiteral("ol_live_abc123\r\n"));
    shown.row->field()->paste();
    EXPECT_EQ(shown.row->text(), QStringLiteral("ol_live_abc123"));
    // An assertion, so the spy's last entry is never read when no signal was recorded.
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.last().at(0).toString(), QStringLiteral("ol_live_abc123"));
    EXPECT_EQ(shown.row->field()->echoMode(), QLineEdit::Password);
}

TEST(SecretFieldRowTest, PastingOnlyLineBreaksLeavesTheFieldEmptyAndHidden) {
    ShownRow shown;
    shown.row->setText(QStringLiteral("typed"));
    shown.row->revealButton()->click();
    ASSERT_TRUE(shown.row->isRevealed());
    // With everything selected the paste replaces "typed" with line breaks alone, which strip to
    // nothing. An empty field is expected to drop the reveal and go back to password echo.
    shown.row->field()->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("\n\r\n"));
    shown.row->field()->paste();
    EXPECT_EQ(shown.row->text(), QString());
    EXPECT_FALSE(shown.row->isRevealed());
    EXPECT_EQ(shown.row->field()->echoMode(), QLineEdit::Password);
}

TEST(SecretFieldRowTest, ControlsFollowPresenceTypedTextAndFocus) {
    ShownRow shown;
    SecretFieldRow& row = *shown.row;
    struct Visible {
        bool dots, removeSaved, clearTyped, clearTypedEnabled, revealEnabled, notice;
    };
    // Gathers the six visible or enabled states in one value, so each step below is checked as a
    // whole.
    auto visible = [&row] {
        return Visible{row.savedDots()->isVisible(), row.removeSavedButton()->isVisible(),
                       row.clearTypedButton()->isVisible(), row.clearTypedButton()->isEnabled(),
                       row.revealButton()->isEnabled(), row.keyringNotice()->isVisible()};
    };
    auto expect = [&visible](const char* what, Visible wanted) {
        SCOPED_TRACE(what);
        const Visible got = visible();
        EXPECT_EQ(got.dots, wanted.dots);
        EXPECT_EQ(got.removeSaved, wanted.removeSaved);
        EXPECT_EQ(got.clearTyped, wanted.clearTyped);
        EXPECT_EQ(got.clearTypedEnabled, wanted.clearTypedEnabled);
        EXPECT_EQ(got.revealEnabled, wanted.revealEnabled);
        EXPECT_EQ(got.notice, wanted.notice);
    };

    // With nothing saved and nothing typed, the clear button shows but is disabled, reveal is
    // disabled, and the dots stay hidden.
    expect("nothing saved, nothing typed", {false, false, true, false, false, false});
    row.setPresence(SecretPresence::set());
    expect("saved, unfocused", {true, true, false, false, false, false});
    QTest::mouseClick(row.savedDots()->parentWidget(), Qt::LeftButton);  // a click on the box
    // Clicking the box that holds the dots gives the row focus, and focus hides the dots while
    // remove-saved stays.
    EXPECT_TRUE(row.isFocused());
    expect("saved, focused", {false, true, false, false, false, false});
    QTest::keyClicks(row.field(), QStringLiteral("new"));
    // Once text is typed, remove-saved gives way to an enabled clear button, and reveal becomes
    // usable.
    expect("saved, typing", {false, false, true, true, true, false});
    row.clearTypedButton()->click();
    expect("typed text cleared", {false, true, false, false, false, false});

    // A presence that cannot be checked shows the notice and keeps remove-saved, and it uses a
    // placeholder instead of dots even after the focus leaves.
    row.setPresence(SecretPresence::cannotCheck(KeychainFailureKind::lockedScreen));
    shown.elsewhere->setFocus();
    expect("keyring locked", {false, true, false, false, false, true});
    EXPECT_EQ(row.field()->placeholderText(), QStringLiteral("Can't check right now"));
    // The notice's accessible name must be the shared explanation for the same failure kind,
    // compared as std::string.
    EXPECT_EQ(row.keyringNotice()->accessibleName().toStdString(),
              SecretFieldCopy::cannotCheckExplanation(KeychainFailureKind::lockedScreen));
}

TEST(SecretFieldRowTest, RemoveSavedAsksTheCallerFocusesAndArmedRemovalKeepsTheDotsAway) {
    ShownRow shown;
    SecretFieldRow& row = *shown.row;
    row.setPresence(SecretPresence::set());
    QSignalSpy asked(&row, &SecretFieldRow::clearSavedRequested);
    QSignalSpy ended(&row, &SecretFieldRow::editingEnded);
    // The button only asks the caller through clearSavedRequested; arming is the caller's reply,
    // done here by hand with setRemovalArmed.
    row.removeSavedButton()->click();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(row.isFocused());
    row.setRemovalArmed(true);
    shown.elsewhere->setFocus();
    EXPECT_FALSE(row.isFocused());
    EXPECT_EQ(ended.count(), 1);
    // With removal armed, the dots stay hidden after the focus leaves, and editingEnded still
    // fires exactly once.
    EXPECT_FALSE(row.savedDots()->isVisible());
}

TEST(SecretFieldRowTest, EscapeOnlyAsksTheCallerToCancel) {
    ShownRow shown;
    QSignalSpy cancel(shown.row, &SecretFieldRow::cancelEditingRequested);
    shown.row->setFocused(true);
    QTest::keyClicks(shown.row->field(), QStringLiteral("abc"));
    QTest::keyClick(shown.row->field(), Qt::Key_Escape);
    EXPECT_EQ(cancel.count(), 1);
    // Escape only emits cancelEditingRequested, and the typed "abc" stays until the caller acts on
    // it.
    EXPECT_EQ(shown.row->text(), QStringLiteral("abc"));
}

TEST(SecretFieldRowTest, RevealShowsTheTypedTextUntilAnyWindowCloses) {
    ShownRow shown;
    shown.row->setText(QStringLiteral("secret"));
    shown.row->revealButton()->click();
    EXPECT_TRUE(shown.row->isRevealed());
    EXPECT_EQ(shown.row->field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(shown.row->revealButton()->accessibleName(), QStringLiteral("Hide what you typed"));

    QDialog other;  // a window other than the row's
    other.show();
    // Closing an unrelated dialog is enough to hide the text again and to turn the button's name
    // back to "Show".
    other.close();
    EXPECT_FALSE(shown.row->isRevealed());
    EXPECT_EQ(shown.row->field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(shown.row->revealButton()->accessibleName(), QStringLiteral("Show what you typed"));
}

}  // namespace
}  // namespace outlayer
