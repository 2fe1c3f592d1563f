/*
 * Drives a TrayPresence against a private D-Bus daemon while FakeWatcher plays the panel. The
 * watcher comes and goes, announces a host, reads item and menu properties, fetches layouts, sends
 * menu events and activations, and listens for change signals. The fixture builds every presence
 * the same way, with the system tray disallowed, so with no watcher the result is the window
 * fallback. Its menu provider rebuilds the six items from fixture fields on each call, and the
 * item actions bump counters, so a test changes canRefresh and then checks what the panel sees or
 * which counter moved. Bus traffic is asynchronous, so state changes are awaited with waitUntil
 * rather than checked at once.
 */
#include "FakeWatcher.h"
#include "Outlayer/shell/DBusTrayTypes.h"
#include "Outlayer/shell/TrayPresence.h"
#include "Outlayer/shell/TrayWindow.h"

#include "QtTestSupport.h"

#include <QApplication>
#include <QDBusArgument>
#include <QMouseEvent>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace outlayer {
namespace {

using testing::FakeWatcher;
using testing::kItemInterface;
using testing::kMenuInterface;
using testing::PrivateBus;
using testing::waitUntil;

class TrayPresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test before anything else if the daemon is not up; the tray types are
        // registered here so that tooltip, pixmap list and layout values can be demarshalled in
        // every test.
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        registerDBusTrayTypes();
    }

    std::unique_ptr<TrayPresence> makePresence() {
        TrayPresence::Options options;
        // With the system tray ruled out, the tests see statusNotifier or window regardless of any
        // tray on the desktop that runs them.
        options.allowSystemTray = false;
        auto presence = std::make_unique<TrayPresence>(bus.connect(QStringLiteral("app")), options);
        presence->setTitle(TrayTitle{QStringLiteral("$1,234.56"), {}, {}, {}});
        presence->setToolTip(QStringLiteral("Month to date"));
        // The provider is called again whenever the menu is rebuilt, so a change to canRefresh
        // made later in a test reaches the next build.
        presence->setMenuProvider([this] { return menu(); });
        return presence;
    }

    TrayMenu menu() {
        ++menuBuilds;
        TrayMenu built;
        // Every item is given id 0 here, yet the click test reaches Refresh Now, Settings… and the
        // update item as 1, 2 and 3, so the exported ids follow list order. Refresh Now takes its
        // enabled flag from canRefresh at build time.
        built.items.push_back({0, QStringLiteral("Refresh Now"), canRefresh, false, {}, [this] { ++refreshes; }});
        built.items.push_back({0, QStringLiteral("Settings…"), true, false, QStringLiteral(","), [this] { ++settingsOpened; }});
        built.items.push_back({0, QStringLiteral("Check for Updates…"), false, false, {}, [this] { ++updateChecks; }});
        // A label with both '&' and '_': the expected table wants the underscore doubled and the
        // ampersand left as it is.
        built.items.push_back({0, QStringLiteral("R&D_budget"), true, false, {}, {}});
        // The fourth flag marks a separator; this entry has no label and no action.
        built.items.push_back({0, {}, true, true, {}, {}});
        built.items.push_back({0, QStringLiteral("Quit Outlayer"), true, false, QStringLiteral("q"), {}});
        return built;
    }

    // Created anew with each fixture, so no registration or watcher carries over from one test to
    // the next.
    PrivateBus bus;
    bool canRefresh = true;
    // Incremented on every call to menu(), including the rebuilds that AboutToShow triggers.
    int menuBuilds = 0;
    // Each counter is bumped only by its own item's action, so a zero shows that a click on a
    // disabled item ran nothing.
    int refreshes = 0;
    int settingsOpened = 0;
    int updateChecks = 0;
};

// A watcher that appears after start() must still receive the registration. After that watcher
// goes away, the presence falls back to the window and registers again with the replacement.
TEST_F(TrayPresenceTest, RegistersWithAWatcherThatComesLaterAndAgainAfterItRestarts) {
    auto presence = makePresence();
    presence->start();
    // No watcher and no tray: the window shows the title.
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::window; }));

    // The second argument true means a host is already present, so registration can follow
    // straight away; the next test passes false.
    auto watcher = std::make_unique<FakeWatcher>(bus, true);
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::statusNotifier; }));
    EXPECT_EQ(watcher->registered, QStringList{presence->serviceName()});

    // The panel restarts: a new watcher process, a new registration.
    watcher.reset();
    // Once the first watcher is destroyed the presence must be back in window mode before a
    // replacement appears.
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::window; }));
    auto restarted = std::make_unique<FakeWatcher>(bus, true);
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::statusNotifier; }));
    EXPECT_EQ(restarted->registered, QStringList{presence->serviceName()});
}

// A watcher present from the start but without a host does not count as a tray: the presence stays
// in window mode and registers nothing until the host is announced.
TEST_F(TrayPresenceTest, AWatcherWithoutAHostWaitsForTheHostBeforeRegistering) {
    FakeWatcher watcher(bus, false);
    auto presence = makePresence();
    presence->start();
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::window; }));
    EXPECT_TRUE(watcher.registered.isEmpty());

    watcher.announceHost();
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::statusNotifier; }));
    EXPECT_EQ(watcher.registered, QStringList{presence->serviceName()});
}

// Reads the item as a panel would. Label and Title must both carry the title text, the status must
// be Active, the item must not be menu-only, and the menu must live at /MenuBar with Version 3.
TEST_F(TrayPresenceTest, ThePanelReadsTheLabelTooltipAndMenu) {
    FakeWatcher watcher(bus, true);
    auto presence = makePresence();
    presence->start();
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::statusNotifier; }));
    const QString service = presence->serviceName();

    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("$1,234.56"));
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("Title")).toString(), QStringLiteral("$1,234.56"));
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("ItemIsMenu")).toBool(), false);
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path(), QStringLiteral("/MenuBar"));
    SniToolTip toolTip;
    // ToolTip arrives as a QDBusArgument and is streamed into SniToolTip.
    watcher.itemProperty(service, QStringLiteral("ToolTip")).value<QDBusArgument>() >> toolTip;
    EXPECT_EQ(toolTip.title, QStringLiteral("$1,234.56"));
    EXPECT_EQ(toolTip.description, QStringLiteral("Month to date"));
    EXPECT_EQ(watcher.property(service, QStringLiteral("/MenuBar"), kMenuInterface, QStringLiteral("Version")).toUInt(), 3u);

    // The revision is kept so a later rebuild can be shown to advance it.
    auto [revision, root] = watcher.layout(service);
    // Six children, one per item that menu() builds, the separator included.
    ASSERT_EQ(root.children.size(), 6);
    struct Expected {
        QString label;
        bool enabled;
        bool separator;
    };
    const std::vector<Expected> expected{
        {QStringLiteral("Refresh Now"), true, false},
        {QStringLiteral("Settings…"), true, false},
        {QStringLiteral("Check for Updates…"), false, false},
        {QStringLiteral("R&D__budget"), true, false},  // '_' doubled: never a mnemonic
        {{}, true, true},
        {QStringLiteral("Quit Outlayer"), true, false},
    };
    for (qsizetype index = 0; index < root.children.size(); ++index) {
        const QVariantMap& properties = root.children[index].properties;
        const Expected& want = expected[static_cast<std::size_t>(index)];
        SCOPED_TRACE(index);
        // Separators are recognised by their type property; only the other items have a label and
        // an enabled flag worth comparing.
        EXPECT_EQ(properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"), want.separator);
        if (!want.separator) {
            EXPECT_EQ(properties.value(QStringLiteral("label")).toString(), want.label);
            EXPECT_EQ(properties.value(QStringLiteral("enabled")).toBool(), want.enabled);
        }
    }

    // The title changes: the label signal, the title and the tooltip all follow.
    watcher.follow(service);
    // The second field is a marker. It ends up before the text with one space, giving '⚠
    // $2,000.00' in both the label and the tooltip title.
    presence->setTitle(TrayTitle{QStringLiteral("$2,000.00"), QStringLiteral("⚠"), Qt::red, {}});
    // All three change signals must arrive, since the label, the tooltip and the title are each
    // announced separately.
    ASSERT_TRUE(waitUntil([&] { return !watcher.labels.isEmpty() && watcher.toolTipSignals > 0 && watcher.titleSignals > 0; }));
    EXPECT_EQ(watcher.labels, QStringList{QStringLiteral("⚠ $2,000.00")});
    watcher.itemProperty(service, QStringLiteral("ToolTip")).value<QDBusArgument>() >> toolTip;
    EXPECT_EQ(toolTip.title, QStringLiteral("⚠ $2,000.00"));
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("⚠ $2,000.00"));

    // The menu is rebuilt when the panel is about to show it: a refresh started meanwhile.
    canRefresh = false;
    // AboutToShow on id 0, the root, makes the presence call the provider again. With canRefresh
    // now false the layout differs, so it answers true and emits one LayoutUpdated.
    const QDBusMessage aboutToShow =
        watcher.call(service, QStringLiteral("/MenuBar"), kMenuInterface, QStringLiteral("AboutToShow"), {0});
    ASSERT_EQ(aboutToShow.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(aboutToShow.arguments().value(0).toBool());
    // Exactly one layout update is expected; the fresh layout must carry a higher revision and
    // show Refresh Now disabled.
    ASSERT_TRUE(waitUntil([&] { return watcher.layoutUpdates == 1; }));
    auto [newRevision, newRoot] = watcher.layout(service);
    EXPECT_GT(newRevision, revision);
    EXPECT_FALSE(newRoot.children[0].properties.value(QStringLiteral("enabled")).toBool());
    // Unchanged on the next opening: no new revision.
    EXPECT_FALSE(watcher.call(service, QStringLiteral("/MenuBar"), kMenuInterface, QStringLiteral("AboutToShow"), {0})
                     .arguments().value(0).toBool());
}

// Asks the bus itself, through Introspect, for the XML of each exported object. Each expected
// method, signal and property must be listed, with its full type signature where one is given.
TEST_F(TrayPresenceTest, IntrospectionShowsTheWholeOfBothInterfaces) {
    // Qt leaves out of the export, silently, any member whose type it cannot name on the bus.
    FakeWatcher watcher(bus, true);
    auto presence = makePresence();
    presence->start();
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::statusNotifier; }));
    auto introspect = [&](const QString& path) {
        return watcher
            .call(presence->serviceName(), path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                  QStringLiteral("Introspect"), {})
            .arguments()
            .value(0)
            .toString();
    };
    const QString item = introspect(QStringLiteral("/StatusNotifierItem"));
    for (const char* member :
         {"method name=\"Activate\"", "method name=\"SecondaryActivate\"", "method name=\"ContextMenu\"",
          "method name=\"XAyatanaSecondaryActivate\"",
          "method name=\"Scroll\"", "signal name=\"NewTitle\"", "signal name=\"NewIcon\"",
          "signal name=\"NewToolTip\"", "signal name=\"NewStatus\"", "signal name=\"XAyatanaNewLabel\"",
          "property name=\"IconPixmap\" type=\"a(iiay)\"", "property name=\"ToolTip\" type=\"(sa(iiay)ss)\"",
          "property name=\"Menu\" type=\"o\"", "property name=\"XAyatanaLabelGuide\""}) {
        // Plain substring match on the XML; the member text is printed on failure so the absent
        // one is named.
        EXPECT_TRUE(item.contains(QLatin1String(member))) << member;
    }
    const QString menu = introspect(QStringLiteral("/MenuBar"));
    for (const char* member :
         {"method name=\"GetLayout\"", "method name=\"GetGroupProperties\"", "method name=\"GetProperty\"",
          "method name=\"Event\"", "method name=\"EventGroup\"", "method name=\"AboutToShow\"",
          "method name=\"AboutToShowGroup\"", "signal name=\"LayoutUpdated\"",
          "signal name=\"ItemsPropertiesUpdated\"", "property name=\"Version\" type=\"u\""}) {
        EXPECT_TRUE(menu.contains(QLatin1String(member))) << member;
    }
}

// Clicks are sent as Event calls carrying the item id and 'clicked'. Enabled items run their
// action, disabled ones reply but do nothing, and an id with no item gets an error reply.
TEST_F(TrayPresenceTest, MenuClicksRunEnabledItemsOnlyAndActivationCarriesThePoint) {
    FakeWatcher watcher(bus, true);
    auto presence = makePresence();
    std::vector<std::optional<QPoint>> activations;
    QObject::connect(presence.get(), &TrayPresence::primaryActivated,
                     [&](std::optional<QPoint> point) { activations.push_back(point); });
    presence->start();
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::statusNotifier; }));
    const QString service = presence->serviceName();
    const QString menuPath = QStringLiteral("/MenuBar");
    // Event arguments are the id, the event name, a variant payload (an empty string here) and a
    // timestamp of 0.
    auto click = [&](int id) {
        return watcher.call(service, menuPath, kMenuInterface, QStringLiteral("Event"),
                            {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    };

    EXPECT_EQ(click(2).type(), QDBusMessage::ReplyMessage);  // Settings…
    EXPECT_EQ(click(3).type(), QDBusMessage::ReplyMessage);  // disabled update item
    EXPECT_EQ(click(99).type(), QDBusMessage::ErrorMessage);
    // Disabling refresh only takes effect once AboutToShow rebuilds the menu, so the click on id 1
    // that follows must find the item disabled.
    canRefresh = false;
    watcher.call(service, menuPath, kMenuInterface, QStringLiteral("AboutToShow"), {0});
    click(1);  // Refresh Now, disabled after the rebuild
    // Once the Settings action is seen, processEvents drains anything still queued, so the two
    // zero counts are not checked too early.
    ASSERT_TRUE(waitUntil([&] { return settingsOpened == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(updateChecks, 0);
    EXPECT_EQ(refreshes, 0);

    const QString itemPath = QStringLiteral("/StatusNotifierItem");
    watcher.call(service, itemPath, kItemInterface, QStringLiteral("Activate"), {120, 24});
    // An activation at (0, 0) is reported as no point at all, std::nullopt.
    watcher.call(service, itemPath, kItemInterface, QStringLiteral("Activate"), {0, 0});
    // SecondaryActivate is reported through primaryActivated as well, with its point.
    watcher.call(service, itemPath, kItemInterface, QStringLiteral("SecondaryActivate"), {300, 10});
    ASSERT_TRUE(waitUntil([&] { return activations.size() == 3; }));
    EXPECT_EQ(activations[0], std::optional<QPoint>(QPoint(120, 24)));
    EXPECT_EQ(activations[1], std::nullopt);
    EXPECT_EQ(activations[2], std::optional<QPoint>(QPoint(300, 10)));
}

// However the panel signals one opening (AboutToShow, an opened event, or both, with or without a
// closed event after), contextMenuRequested must fire exactly once.
TEST_F(TrayPresenceTest, OneOpeningOfTheMenuIsAnnouncedOnceWhicheverCallsThePanelMakes) {
    FakeWatcher watcher(bus, true);
    auto presence = makePresence();
    int announced = 0;
    QObject::connect(presence.get(), &TrayPresence::contextMenuRequested, [&] { ++announced; });
    presence->start();
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::statusNotifier; }));
    const QString service = presence->serviceName();
    const QString menuPath = QStringLiteral("/MenuBar");
    auto event = [&](const QString& name) {
        return watcher.call(service, menuPath, kMenuInterface, QStringLiteral("Event"),
                            {0, name, QVariant::fromValue(QDBusVariant(QString())), 0u});
    };
    auto aboutToShow = [&] { return watcher.call(service, menuPath, kMenuInterface, QStringLiteral("AboutToShow"), {0}); };
    struct Case {
        const char* name;
        std::function<void()> opening;
    };
    const std::vector<Case> cases = {
        {"AboutToShow, then opened", [&] { aboutToShow(); event(QStringLiteral("opened")); }},
        {"opened alone", [&] { event(QStringLiteral("opened")); }},
        {"AboutToShow alone", [&] { aboutToShow(); }},
        {"AboutToShow, opened, closed", [&] { aboutToShow(); event(QStringLiteral("opened")); event(QStringLiteral("closed")); }},
    };
    // The cases share one presence and run back to back. announced is reset before each case, and
    // processEvents flushes queued emissions before the count is checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        announced = 0;
        c.opening();
        QCoreApplication::processEvents();
        EXPECT_EQ(announced, 1);
    }
}

// A solid red 32×32 icon must be exported as ARGB bytes in network byte order. It must also be
// written as a PNG in the folder named by IconThemePath, under IconName.
TEST_F(TrayPresenceTest, TheIconTravelsInNetworkByteOrderAndAsAThemeFile) {
    FakeWatcher watcher(bus, true);
    auto presence = makePresence();
    QPixmap red(32, 32);
    red.fill(QColor(255, 0, 0));
    presence->setIcon(QIcon(red));
    presence->start();
    ASSERT_TRUE(waitUntil([&] { return presence->mode() == TrayMode::statusNotifier; }));
    const QString service = presence->serviceName();

    SniIconPixmapList pixmaps;
    watcher.itemProperty(service, QStringLiteral("IconPixmap")).value<QDBusArgument>() >> pixmaps;
    ASSERT_FALSE(pixmaps.isEmpty());
    const SniIconPixmap& first = pixmaps.front();
    // Four bytes per pixel, so width × height × 4 bytes in all.
    ASSERT_EQ(first.argb.size(), first.width * first.height * 4);
    // A, R, G, B.
    EXPECT_EQ(static_cast<unsigned char>(first.argb[0]), 0xff);
    EXPECT_EQ(static_cast<unsigned char>(first.argb[1]), 0xff);
    EXPECT_EQ(static_cast<unsigned char>(first.argb[2]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(first.argb[3]), 0x00);

    // The tooltip names the icon but does not carry its pictures again.
    SniToolTip toolTip;
    watcher.itemProperty(service, QStringLiteral("ToolTip")).value<QDBusArgument>() >> toolTip;
    // The tooltip's pixmap list stays empty; the picture is reached through the tooltip's icon
    // name, which must equal IconName.
    EXPECT_TRUE(toolTip.iconPixmaps.isEmpty());

    const QString name = watcher.itemProperty(service, QStringLiteral("IconName")).toString();
    const QString folder = watcher.itemProperty(service, QStringLiteral("IconThemePath")).toString();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(toolTip.iconName, name);
    // Rebuilds the theme file path from IconThemePath and IconName; the file must load and be red
    // at an interior pixel.
    const QImage themed(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    ASSERT_FALSE(themed.isNull());
    EXPECT_EQ(themed.pixelColor(10, 10), QColor(255, 0, 0));
}

// No FakeWatcher exists here, so start() settles on the window at once, and mode is checked
// without waiting. A visible TrayWindow must show the title and the marker, and a left-button
// release on it must emit primaryActivated with a point.
TEST_F(TrayPresenceTest, TheWindowFallbackShowsTheTitleAndTakesTheClicks) {
    // A bus without a watcher and a desktop without a tray.
    auto presence = makePresence();
    presence->setTitle(TrayTitle{QStringLiteral("$1,234.56"), QStringLiteral("↑"), QColor(Qt::gray), QColor(Qt::blue)});
    std::vector<std::optional<QPoint>> activations;
    QObject::connect(presence.get(), &TrayPresence::primaryActivated,
                     [&](std::optional<QPoint> point) { activations.push_back(point); });
    presence->start();
    ASSERT_EQ(presence->mode(), TrayMode::window);
    TrayWindow* window = nullptr;
    // Scans all top-level widgets and keeps a visible TrayWindow; a hidden one does not count as
    // the fallback being shown.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<TrayWindow*>(widget); candidate != nullptr && candidate->isVisible()) {
            window = candidate;
        }
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->titleText(), QStringLiteral("$1,234.56"));
    EXPECT_EQ(window->markerText(), QStringLiteral("↑"));
    // Saved next to the test binary for inspection; the result of save is not checked.
    window->grab().save(QStringLiteral(OUTLAYER_TEST_BINARY_DIR "/tray-window.png"));

    // A release alone is enough to count as a click. sendEvent delivers synchronously, so the
    // signal can be checked straight after.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), window->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
    ASSERT_EQ(activations.size(), 1u);
    ASSERT_TRUE(activations[0].has_value());

    // The application closing it (when it quits) is obeyed.
    EXPECT_TRUE(window->close());
}

}  // namespace
}  // namespace outlayer

