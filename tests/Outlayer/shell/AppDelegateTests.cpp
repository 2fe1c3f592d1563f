/*
 * Drives one whole launch of the application delegate against two private buses, with the user's
 * folders pointing into a temporary one, the clock watch off and the system tray not allowed.
 * Counting factories wrap the minimal views, so the test sees when the popover and settings views
 * are built; the popover's factory also reports a height of 300 through its seam. The test then
 * walks the order a user meets: the first-run settings window, the tray title, popover clicks, the
 * initial task's end and the armed timers, the status menu, a second start coming forward, and
 * quitting from the menu.
 */
#include "Outlayer/app/AppState.h"
#include "Outlayer/app/RefreshScheduler.h"
#include "Outlayer/app/ShutdownCoordinator.h"
#include "Outlayer/shell/AppDelegate.h"
#include "Outlayer/shell/PopupHost.h"
#include "Outlayer/shell/SettingsWindowController.h"
#include "Outlayer/shell/StatusItemController.h"
#include "Outlayer/shell/SystemEvents.h"
#include "Outlayer/shell/TrayPresence.h"

#include "QtTestSupport.h"
#include "support/TestPaths.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>

namespace outlayer {
namespace {

using testing::PrivateBus;
using testing::waitUntil;

// The user's folders point into a throwaway one for the test's life.
class UserFolders {
public:
    // Each of the three variables is saved first, with an absent one saved as nullopt, and then
    // pointed at a subfolder named after itself inside the temporary folder.
    UserFolders() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, (folder_.path() / name).c_str(), 1);
        }
    }
    // Each variable is put back as saved: one that existed gets its old value, and one that did
    // not is removed rather than left pointing into the deleted folder.
    ~UserFolders() {
        for (const auto& [name, value] : saved_) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }
    // Copies are refused, so only one object ever puts the saved values back.
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

private:
    // Members are destroyed after the destructor body, so the folder goes away only once the
    // variables no longer point into it.
    test::TemporaryDirectory folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(AppDelegate, LaunchingWiresEverythingLoadsOnceArmsTheTimersAndQuitStopsWorkInFlight) {
    UserFolders folders;
    PrivateBus systemBus;
    PrivateBus sessionBus;
    // Every connection below goes through these two buses, so the test stops here if either is
    // down.
    ASSERT_TRUE(systemBus.isRunning() && sessionBus.isRunning());
    ShutdownCoordinator shutdown(std::chrono::seconds(5));
    SystemEvents::Options eventOptions;
    // With the clock watch off, no clock change can reach the delegate while the test runs.
    eventOptions.watchClock = false;
    SystemEvents events(systemBus.connect(QStringLiteral("app-system")), sessionBus.connect(QStringLiteral("app-session")),
                        eventOptions);
    TrayPresence::Options trayOptions;
    trayOptions.allowSystemTray = false;
    TrayPresence tray(sessionBus.connect(QStringLiteral("app-tray")), trayOptions);

    int popoverViews = 0;
    int settingsViews = 0;
    AppDelegate::Views views = AppDelegate::minimalViews();
    // Each factory counts its calls and then hands on to the minimal view, so the delegate gets
    // working views while the test sees how often they are built.
    AppDelegate::Views counted{
        [&](const PopoverViewSeam& seam) {
            ++popoverViews;
            // The height is reported from inside the factory, before the view exists; the popup
            // must still end up at 300.
            seam.reportHeight(300);
            return views.popover(seam);
        },
        [&](const SettingsViewSeam& seam) {
            ++settingsViews;
            // The settings seam must carry an updater that reports itself as unavailable.
            EXPECT_FALSE(seam.updater.isAvailable());
            return views.settings(seam);
        },
    };
    AppDelegate delegate(shutdown, events, tray, counted);
    // The spy is attached before launch, so an initial task that finishes quickly is still
    // counted.
    QSignalSpy finished(&delegate, &AppDelegate::initialTaskFinished);
    delegate.launchApplication();
    tray.start();

    // The popover's view waits for its first opening; the title does not. With no key the settings
    // window opens by itself, as on a first run, once the keyring has said so.
    EXPECT_EQ(popoverViews, 0);
    // The settings view is built only after the keyring answers, so the test waits for it rather
    // than checking at once.
    ASSERT_TRUE(waitUntil([&] { return settingsViews == 1; }));
    ASSERT_NE(delegate.settingsWindowController()->window(), nullptr);
    EXPECT_TRUE(delegate.settingsWindowController()->window()->isVisible());
    // Closed here so that the menu and come-forward checks below start from a hidden window.
    delegate.settingsWindowController()->window()->close();
    // No key in the fresh keyring: the dash, in the development build's blue.
    EXPECT_EQ(tray.title().text, QStringLiteral("—"));
    EXPECT_EQ(tray.title().textColour, StatusItemController::systemBlue);

    // Two open-and-close rounds: the popover's view must be built on the first opening only.
    for (int click = 0; click < 2; ++click) {
        delegate.statusItemController()->togglePopover(QPoint(100, 0));
        EXPECT_TRUE(delegate.popup()->isVisible());
        delegate.statusItemController()->togglePopover(QPoint(100, 0));
    }
    EXPECT_EQ(popoverViews, 1);
    EXPECT_EQ(delegate.popup()->contentHeight(), 300);

    // The timers and the next refresh time are checked only after the initial task has finished.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(delegate.refreshScheduler()->dayRolloverTimerArmed());
    EXPECT_TRUE(delegate.refreshScheduler()->refreshTimerArmed()) << "the default weekday slot";
    EXPECT_TRUE(delegate.appState()->nextRefreshAt().has_value());

    TrayMenu menu = delegate.statusItemController()->makeStatusMenu();
    // The items below are reached by index, so this count guards the indices 2, 3, 4 and 6.
    ASSERT_EQ(menu.items.size(), 7u);
    EXPECT_FALSE(menu.items[2].enabled) << "nothing to refresh without a key";
    EXPECT_FALSE(menu.items[4].enabled) << "the inert update channel";
    // Item 3 opens the settings window again without building a second view.
    menu.items[3].action();
    ASSERT_NE(delegate.settingsWindowController()->window(), nullptr);
    EXPECT_TRUE(delegate.settingsWindowController()->window()->isVisible());
    EXPECT_EQ(settingsViews, 1);

    // Another start asks this one to come forward: without a key, the settings window.
    delegate.settingsWindowController()->window()->close();
    delegate.comeForward();
    EXPECT_TRUE(delegate.settingsWindowController()->window()->isVisible());
    // Coming forward with no key shows settings and leaves the popup closed.
    EXPECT_FALSE(delegate.popup()->isVisible());

    // Attached before the quit item runs, so the one shutdown signal is caught.
    QSignalSpy leaving(&shutdown, &ShutdownCoordinator::shuttingDown);
    // Item 6 quits: the coordinator must report that it has shut down and must have signalled
    // exactly once.
    menu.items[6].action();
    EXPECT_TRUE(shutdown.hasShutDown());
    EXPECT_EQ(leaving.count(), 1);
}

}  // namespace
}  // namespace outlayer
