/*
 * Tests of the status item controller: the title it builds from the state and the build variant,
 * the menu entries and when they are enabled, when opening the menu or the popup reads the
 * keyring, and how menu-only panels open the dashboard. Each test builds a ControllerHarness,
 * changes the state, the keyring or the bus, and then reads back the tray's title, a freshly made
 * menu or the popup. The keyring comes from test::Harness's secrets, which count presence checks
 * and reads and can be held to stand in for a keyring that never answers.
 */
#include "FakeWatcher.h"
#include "Outlayer/app/AppStateTestSupport.h"
#include "Outlayer/shell/PopupHost.h"
#include "Outlayer/shell/StatusItemController.h"
#include "Outlayer/shell/TrayPresence.h"

#include "QtTestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPalette>

#include <gtest/gtest.h>

#include <thread>

namespace outlayer {
namespace {

using testing::FakeWatcher;
using testing::kItemInterface;
using testing::kMenuInterface;
using testing::PrivateBus;
using testing::waitUntil;

// A controller over a real state, a tray item that falls back to its window on a bus without a
// watcher, and a popup.
struct ControllerHarness : test::Harness {
    // Secrets are stored before makeState so that the state starts with an API key; passing false
    // starts without one, which is why the title then shows "—" and canRefresh is false.
    explicit ControllerHarness(AppVariant variant = AppVariant::development, bool withSecrets = true) {
        if (withSecrets) {
            storeSecrets();
        }
        state = makeState();
        TrayPresence::Options options;
        options.allowSystemTray = false;
        // The tray talks on this harness's own private bus; with the system tray disallowed it has
        // only the bus to show itself on.
        tray = std::make_unique<TrayPresence>(bus.connect(QStringLiteral("app")), options);
        // Each action only counts its calls into the fields below, so a test can invoke a menu
        // entry and check which action ran.
        StatusItemController::Actions actions{
            .refresh = [this] { ++refreshes; },
            .openSettings = [this] { ++settingsOpened; },
            .checkForUpdates = [this] { ++updateChecks; },
            .canCheckForUpdates = [this] { return canCheck; },
            .quit = [this] { ++quits; },
        };
        // The controller holds references to the tray, the popup and the state, so they must
        // already exist here.
        controller = std::make_unique<StatusItemController>(*tray, popup, *state, std::move(actions), variant);
    }

    PrivateBus bus;
    std::unique_ptr<AppState> state;
    std::unique_ptr<TrayPresence> tray;
    // Built before the constructor body runs, so the controller can be handed a reference to it.
    PopupHost popup;
    // Declared last so that it is destroyed first, before the tray, popup and state it refers to
    // and before the bus is torn down.
    std::unique_ptr<StatusItemController> controller;
    // Read through the canCheckForUpdates lambda each time a menu is made, so changing it later
    // affects the next menu.
    bool canCheck = false;
    int refreshes = 0;
    int settingsOpened = 0;
    int updateChecks = 0;
    int quits = 0;
};

// In the table, attention (a run-level warning) outranks a pending update; the development and
// unrecognized variants colour the text blue, and production leaves it uncoloured.
TEST(StatusItemController, TheTitleCarriesTheMarkerAndTheColoursOfTheVariant) {
    // Taken from the running application's palette so that the expected grey matches whatever
    // palette the test platform provides.
    const QColor grey = QApplication::palette().color(QPalette::PlaceholderText);
    struct Case {
        const char* name;
        AppVariant variant;
        bool attention;
        std::optional<std::string> update;
        QString marker;
        std::optional<QColor> markerColour;
        std::optional<QColor> textColour;
    };
    // U+FE0E after each marker asks for the text form of the glyph rather than the emoji form.
    const std::vector<Case> cases = {
        {"plain production", AppVariant::production, false, std::nullopt, {}, std::nullopt, std::nullopt},
        {"update pending", AppVariant::production, false, "1.5", QStringLiteral("↑\uFE0E"), grey, std::nullopt},
        {"attention wins over the update", AppVariant::production, true, "1.5", QStringLiteral("⚠\uFE0E"),
         StatusItemController::systemOrange, std::nullopt},
        {"development is blue", AppVariant::development, false, std::nullopt, {}, std::nullopt,
         StatusItemController::systemBlue},
        {"unrecognized is blue", AppVariant::unrecognized, true, std::nullopt, QStringLiteral("⚠\uFE0E"),
         StatusItemController::systemOrange, StatusItemController::systemBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case, so no state or pending redraw carries over between cases.
        ControllerHarness h(c.variant);
        h.state->setRunLevelWarning(c.attention);
        h.state->setPendingUpdateVersion(c.update);
        const TrayTitle title = h.controller->statusTitle();
        // The text always comes from the state's menu bar title, whatever the variant or marker.
        EXPECT_EQ(title.text, QString::fromStdString(h.state->menuBarTitle()));
        EXPECT_EQ(title.marker, c.marker);
        EXPECT_EQ(title.markerColour, c.markerColour);
        EXPECT_EQ(title.textColour, c.textColour);
    }
}

TEST(StatusItemController, TheDrawnTitleFollowsTheStateOncePerBurstOfChanges) {
    ControllerHarness h(AppVariant::production, false);
    // This harness stores no secrets, so the state starts without an API key.
    EXPECT_EQ(h.tray->title().text, QStringLiteral("—")) << "no API key yet";
    h.state->setPendingUpdateVersion("1.5");
    h.state->setRunLevelWarning(true);
    // Two changes were made, yet nothing has been drawn yet: the redraw is deferred until the loop
    // runs, so a burst of changes is drawn once.
    EXPECT_TRUE(h.tray->title().marker.isEmpty()) << "drawn from the loop, after the changes";
    ASSERT_TRUE(waitUntil([&] { return !h.tray->title().marker.isEmpty(); }));
    EXPECT_EQ(h.tray->title().marker, QStringLiteral("⚠\uFE0E"));

    // With the warning cleared, the update still pending becomes the marker.
    h.state->setRunLevelWarning(false);
    ASSERT_TRUE(waitUntil([&] { return h.tray->title().marker == QStringLiteral("↑\uFE0E"); }));
}

TEST(StatusItemController, TheMenuSaysWhatCanBeDoneNow) {
    ControllerHarness h;
    const auto labelsAndStates = [](const TrayMenu& menu) {
        std::vector<std::pair<QString, bool>> out;
        for (const TrayMenuItem& item : menu.items) {
            out.emplace_back(item.separator ? QStringLiteral("-") : item.label, item.enabled);
        }
        return out;
    };
    using Items = std::vector<std::pair<QString, bool>>;
    // The secrets are stored and canCheck starts false, so every entry is enabled except Check for
    // Updates.
    EXPECT_EQ(labelsAndStates(h.controller->makeStatusMenu()),
              (Items{{QStringLiteral("Open Dashboard"), true},
                     {QStringLiteral("-"), true},
                     {QStringLiteral("Refresh Now"), true},
                     {QStringLiteral("Settings…"), true},
                     {QStringLiteral("Check for Updates…"), false},
                     {QStringLiteral("-"), true},
                     {QStringLiteral("Quit Outlayer"), true}}));

    // A refresh in progress disables Refresh Now, and a pending update renames the update entry to
    // name its version.
    h.state->setIsRefreshing(true);
    h.state->setPendingUpdateVersion("1.5");
    h.canCheck = true;
    TrayMenu busy = h.controller->makeStatusMenu();
    EXPECT_EQ(labelsAndStates(busy),
              (Items{{QStringLiteral("Open Dashboard"), true},
                     {QStringLiteral("-"), true},
                     {QStringLiteral("Refresh Now"), false},
                     {QStringLiteral("Settings…"), true},
                     {QStringLiteral("Update to 1.5…"), true},
                     {QStringLiteral("-"), true},
                     {QStringLiteral("Quit Outlayer"), true}}));
    EXPECT_EQ(busy.items[3].shortcut, QStringLiteral(","));
    EXPECT_EQ(busy.items[6].shortcut, QStringLiteral("q"));
    // Indexes 2, 3, 4 and 6 are Refresh, Settings, Update and Quit. Calling an action directly
    // ignores its enabled flag, so the disabled Refresh still counts once.
    for (const std::size_t index : {2u, 3u, 4u, 6u}) {
        busy.items[index].action();
    }
    EXPECT_EQ((std::array{h.refreshes, h.settingsOpened, h.updateChecks, h.quits}), (std::array{1, 1, 1, 1}));

    h.state->setIsRefreshing(false);
    // Index 2 is Refresh Now, which becomes enabled again as soon as the refresh ends.
    EXPECT_TRUE(h.controller->makeStatusMenu().items[2].enabled) << "read afresh for every menu";
}

TEST(StatusItemController, TheMenuAndThePopupReadTheKeyringAfreshButClosingDoesNot) {
    ControllerHarness h(AppVariant::development, false);
    ASSERT_FALSE(h.state->canRefresh());
    // The state does not see these secrets until a configuration pass reads the keyring.
    h.storeSecrets();
    h.tray->popUpMenu(QPoint(100, 10));
    test::Harness::settlePasses(*h.state);
    EXPECT_TRUE(h.controller->makeStatusMenu().items[2].enabled) << "opening the menu runs a pass the menu follows";

    // The key is removed before the popup opens, so the pass started by opening finds no key.
    h.secrets->remove(SecretItem::apiKey);
    h.controller->togglePopover(QPoint(100, 10));
    EXPECT_TRUE(h.popup.isVisible());
    test::Harness::settlePasses(*h.state);
    EXPECT_FALSE(h.state->canRefresh()) << "the popup follows the configuration read as it opened";

    // The key is back, but only closing follows, and closing reads nothing, so the state keeps the
    // view it had when the popup opened.
    h.storeSecrets();
    h.controller->togglePopover(QPoint(100, 10));
    EXPECT_FALSE(h.popup.isVisible());
    EXPECT_FALSE(h.state->configurationPassInFlight()) << "closing runs no configuration pass";
    EXPECT_FALSE(h.state->canRefresh());
}

TEST(StatusItemController, AKeyringThatDoesNotAnswerNeverHoldsUpThePopupOrTheMenu) {
    ControllerHarness h(AppVariant::development, false);
    const std::thread::id gui = std::this_thread::get_id();
    h.storeSecrets();
    const int checksBefore = h.secrets->checks(SecretItem::apiKey);
    // Every keyring call now waits, the way a stopped keyring daemon keeps its callers (released
    // after a bound only so that a regression fails instead of hanging).
    h.secrets->hold();

    // Both the popup and the menu open while the keyring is held; the state keeps its last known
    // view, without a key.
    h.controller->togglePopover(QPoint(100, 10));
    EXPECT_TRUE(h.popup.isVisible());
    EXPECT_FALSE(h.state->canRefresh()) << "the last known state shows meanwhile";
    h.tray->popUpMenu(QPoint(100, 10));
    const TrayMenu menu = h.controller->makeStatusMenu();
    EXPECT_FALSE(menu.items[2].enabled);
    // The pass is blocked inside the keyring on another thread, while the GUI thread carries on.
    ASSERT_TRUE(waitUntil([&] { return h.secrets->waiting() > 0; })) << "the pass is out, on another thread";
    EXPECT_FALSE(h.secrets->waitedOn(gui)) << "the GUI thread waited on the keyring";
    EXPECT_TRUE(h.state->configurationPassInFlight());

    // The keyring answers: the state, and with it the menu, follow.
    h.secrets->release();
    test::Harness::settlePasses(*h.state);
    EXPECT_TRUE(h.state->canRefresh());
    EXPECT_TRUE(h.controller->makeStatusMenu().items[2].enabled);
    // The pass only checks that the key is present; it never fetches the secret.
    EXPECT_EQ(h.secrets->reads(SecretItem::apiKey), 0) << "a presence check fetched the secret";
    // The popup and the menu, opened while one pass was out, share that pass: there is one check,
    // not two.
    EXPECT_EQ(h.secrets->checks(SecretItem::apiKey), checksBefore + 1) << "one pass for the popup and the menu opened meanwhile";
    EXPECT_FALSE(h.secrets->waitedOn(gui));
    // Closed before the harness is destroyed.
    h.popup.close();
}

TEST(StatusItemController, MenuOnlyPanelsOpenTheDashboardFromTheMenuAndFromAMiddleClick) {
    // An indicator panel: a left click shows the menu and never activates the item.
    ControllerHarness h;
    // A watcher on the bus lets start() register the item, so the tray switches to the status
    // notifier mode.
    FakeWatcher watcher(h.bus, true);
    h.tray->start();
    ASSERT_TRUE(waitUntil([&] { return h.tray->mode() == TrayMode::statusNotifier; }));
    const QString service = h.tray->serviceName();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // No point comes with either road: the popup hangs under the panel at the items' end.
    const auto expectShownAtTheItemsEnd = [&](const char* road) {
        SCOPED_TRACE(road);
        ASSERT_TRUE(waitUntil([&] { return h.popup.isVisible(); }));
        // With no click point, the popup's right edge and top meet the available area's right edge
        // and top.
        EXPECT_EQ(h.popup.geometry().right(), available.right());
        EXPECT_EQ(h.popup.geometry().top(), available.top());
        EXPECT_TRUE(available.contains(h.popup.geometry()));
        h.popup.close();
    };

    // The exported menu layout, whose first entry is Open Dashboard followed by a separator.
    const auto [revision, root] = watcher.layout(service);
    ASSERT_GE(root.children.size(), 2);
    EXPECT_EQ(root.children[0].properties.value(QStringLiteral("label")).toString().toStdString(), "Open Dashboard");
    EXPECT_EQ(root.children[1].properties.value(QStringLiteral("type")).toString().toStdString(), "separator");
    // A dbusmenu Event call: entry id, event "clicked", empty data and timestamp 0, as a panel
    // sends it.
    const QDBusMessage clicked =
        watcher.call(service, QStringLiteral("/MenuBar"), kMenuInterface, QStringLiteral("Event"),
                     {root.children[0].id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    ASSERT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    expectShownAtTheItemsEnd("the menu entry");

    // The middle click arrives as the Ayatana secondary activation, with timestamp 0.
    const QDBusMessage middle = watcher.call(service, QStringLiteral("/StatusNotifierItem"), kItemInterface,
                                             QStringLiteral("XAyatanaSecondaryActivate"), {0u});
    ASSERT_EQ(middle.type(), QDBusMessage::ReplyMessage) << middle.errorMessage().toStdString();
    expectShownAtTheItemsEnd("the middle click");
}

}  // namespace
}  // namespace outlayer
