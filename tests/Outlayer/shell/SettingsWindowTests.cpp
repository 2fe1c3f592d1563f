#include "Outlayer/app/AppStateTestSupport.h"
#include "Outlayer/shell/LaunchAtLogin.h"
#include "Outlayer/shell/SettingsWindowController.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <fstream>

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
            std::ofstream out(config);
        }
        LaunchAtLogin login(config / "autostart" / "outlayer.desktop", {"/usr/bin/outlayer"});
        LaunchAtLoginSwitch toggle(*state, *h.settings, login);
        ASSERT_FALSE(toggle.isChecked());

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
    window->close();
    EXPECT_FALSE(window->isVisible());
    controller.showWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller.window(), window);
    EXPECT_FALSE(view.isNull());
    EXPECT_EQ(viewsMade, 1);
}

}  // namespace
}  // namespace outlayer
