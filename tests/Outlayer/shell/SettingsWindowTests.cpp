/*
 * Tests the launch-at-login switch in settings and the settings window controller. The switch
 * works on a real autostart entry in a temporary folder. The controller is given view factories
 * that build a label, or a form with the settings view's sizes, so the tests can see when the one
 * window is made, how large it opens on the primary screen, and which keys close it.
 */
#include "Outlayer/app/AppStateTestSupport.h"
#include "Outlayer/shell/LaunchAtLogin.h"
#include "Outlayer/shell/SettingsWindowController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

namespace outlayer {
namespace {

namespace fs = std::filesystem;

TEST(LaunchAtLoginSwitch, AChangeIsStoredOnlyOnceTheEntryFollowedAndAFailureTurnsTheSwitchBack) {
    struct Case {
        const char* name;
        bool configFolderIsAFile;  // then no autostart folder can be made
        bool expectedSwitch;
        bool expectedStored;
        bool expectedError;
    };
    // When the write fails the switch must spring back off, nothing may be stored, the state's
    // last error must be the switch's failure text, and a report must be made under
    // setLaunchAtLogin.
    const std::vector<Case> cases = {
        {"the entry is written", false, true, true, false},
        {"the entry cannot be written", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        auto state = h.makeState();
        const fs::path config = h.folder.path() / "config";
        if (c.configFolderIsAFile) {
            // An empty file stands where the config folder should be.
            std::ofstream out(config);
        }
        LaunchAtLogin login(config / "autostart" / "outlayer.desktop", {"/usr/bin/outlayer"});
        LaunchAtLoginSwitch toggle(*state, *h.settings, login);
        ASSERT_FALSE(toggle.isChecked());

        // One click asks to turn the entry on; what follows depends on whether the entry could be
        // written.
        toggle.click();
        EXPECT_EQ(toggle.isChecked(), c.expectedSwitch);
        EXPECT_EQ(login.isEnabled(), c.expectedSwitch);
        EXPECT_EQ(h.settings->launchAtLogin(), c.expectedStored);
        EXPECT_EQ(state->lastError(), c.expectedError ? std::optional<std::string>(LaunchAtLoginSwitch::failureText)
                                                      : std::nullopt);
        EXPECT_EQ(h.reportsUnder("setLaunchAtLogin") > 0, c.expectedError);
    }
}

TEST(SettingsWindowController, TheFirstShowMakesTheOneWindowAndClosingOnlyHidesItAndItsView) {
    int viewsMade = 0;
    QPointer<QLabel> view;
    // The factory gets the window as parent and counts its calls, so the test can see the view is
    // built only once.
    SettingsWindowController controller([&](QWidget* window) {
        ++viewsMade;
        view = new QLabel(QStringLiteral("form"), window);
        return view.data();
    });
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_EQ(viewsMade, 0) << "nothing is built before the window is first asked for";

    controller.showWindow();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Outlayer Settings"));
    EXPECT_EQ(view->window(), window);
    EXPECT_TRUE(window->isVisible());
    // Closing only hides: the view survives, and the next show brings back the same window.
    window->close();
    EXPECT_FALSE(window->isVisible());
    controller.showWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller.window(), window);
    EXPECT_FALSE(view.isNull());
    EXPECT_EQ(viewsMade, 1);
}

// A form with the settings view's sizes: ideal 420 by 660 (unless told otherwise), at least 420 by 520.
class FormOfSettingsSize final : public QWidget {
public:
    // Two fields in one column; only the second filters Escape.
    explicit FormOfSettingsSize(QWidget* parent, QSize ideal = {420, 660}) : QWidget(parent), ideal_(ideal) {
        setMinimumSize(420, 520);
        auto* column = new QVBoxLayout(this);
        plainField = new QLineEdit(this);
        cancellingField = new QLineEdit(this);
        column->addWidget(plainField);
        column->addWidget(cancellingField);
        cancellingField->installEventFilter(this);
    }
    QSize sizeHint() const override { return ideal_; }

    QLineEdit* plainField;
    // Takes Escape for itself, as a secret row does to cancel its editing.
    QLineEdit* cancellingField;
    int cancels = 0;

protected:
    // Escape on the cancelling field is counted and swallowed, so it never reaches the window;
    // every other event passes on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == cancellingField && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            ++cancels;
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QSize ideal_;
};

TEST(SettingsWindowController, OpensAtTheFormsIdealSizeAsFarAsTheScreenHoldsIt) {
    QPointer<FormOfSettingsSize> form;
    SettingsWindowController controller([&](QWidget* window) { return form = new FormOfSettingsSize(window); });
    controller.showWindow();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The ideal 420 by 660 is cut down to the free area, so on a small screen the window is
    // smaller.
    const QSize expected = QSize(420, 660).boundedTo(available.size());
    EXPECT_EQ(controller.window()->size(), expected);
    // More than the two thirds of the screen Qt would give a new window by itself.
    EXPECT_GT(controller.window()->height(), available.height() * 2 / 3);
    // The frame must also lie wholly inside the free area.
    EXPECT_TRUE(available.contains(controller.window()->frameGeometry()));
}

TEST(SettingsWindowController, AFormLargerThanTheScreenGetsAWindowThatFitsWithItsFrame) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QSize ideal;
    };
    // Each case is at least as tall as the free area, so the frame has to be taken off before the
    // form is fitted.
    const std::vector<Case> cases{
        {"taller than the free area", QSize(420, available.height() + 300)},
        {"as tall as the free area", QSize(420, available.height())},
        {"wider and taller", QSize(available.width() + 100, available.height() + 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsWindowController controller([&](QWidget* window) { return new FormOfSettingsSize(window, c.ideal); });
        controller.showWindow();
        // Pending events are handled before the frame is read.
        QApplication::processEvents();
        const QWidget& window = *controller.window();
        const QRect frame = window.frameGeometry();
        ASSERT_GT(frame.height(), window.height()) << "the window has a frame";
        EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                               << frame.height();
        // As large as the area holds with the frame, not made smaller than that.
        const QSize around = frame.size() - window.size();
        // For example, with a free area 1040 high and a frame that adds 30 to the height, a form
        // asking for 1340 gets 1010.
        EXPECT_EQ(window.size(), c.ideal.boundedTo(available.size() - around));
    }
}

TEST(SettingsWindowController, EscapeAndTheCloseKeysCloseTheWindowUnlessAControlTakesEscape) {
    QPointer<FormOfSettingsSize> form;
    SettingsWindowController controller([&](QWidget* window) { return form = new FormOfSettingsSize(window); });
    struct Case {
        const char* what;
        std::function<QWidget*()> focus;
        QKeySequence keys;
        bool closes;
    };
    // Ctrl+W closes the window from either field. Escape closes it unless the focused field takes
    // the key, and then only that field's cancel count rises.
    const std::vector<Case> cases{
        {"Escape in a field", [&] { return form->plainField; }, QKeySequence(Qt::Key_Escape), true},
        {"Ctrl+W in a field", [&] { return form->plainField; }, QKeySequence(Qt::CTRL | Qt::Key_W), true},
        {"Ctrl+W in the field that takes Escape", [&] { return form->cancellingField; },
         QKeySequence(Qt::CTRL | Qt::Key_W), true},
        {"Escape in the field that takes it", [&] { return form->cancellingField; }, QKeySequence(Qt::Key_Escape),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is shown again in each case, since a case that closes it leaves it hidden.
        controller.showWindow();
        QWidget* window = controller.window();
        QApplication::setActiveWindow(window);
        // The test waits until the window is active before it focuses a field and sends keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* target = c.focus();
        target->setFocus(Qt::OtherFocusReason);
        const int cancelsBefore = form->cancels;
        QTest::keySequence(target, c.keys);
        EXPECT_EQ(window->isVisible(), !c.closes);
        // A case that closes must count no cancel; one that does not must count exactly one.
        EXPECT_EQ(form->cancels, cancelsBefore + (c.closes ? 0 : 1));
    }
}

}  // namespace
}  // namespace outlayer
