/*
 * Tests the popover's navigation and its sizing. Routes are checked for equality, hashing and the
 * back label, and the content height for how it is clamped and how reports are folded together.
 * PopoverRootView chooses its root page from the configuration and the cached snapshot, pushes and
 * pops a page for each route in its path, lets the page on top set the height, and gives a way
 * back when a route's destination returns nothing. RootFixture wires a root to simple pages built
 * by page(), some of which report a height. The full-page notices are checked for their content,
 * their button and how they render.
 */
#include "Outlayer/popover/KeychainUnavailableView.h"
#include "Outlayer/popover/PopoverContentHeight.h"
#include "Outlayer/popover/PopoverRootView.h"
#include "Outlayer/popover/PopoverRoute.h"
#include "Outlayer/popover/SetupPromptView.h"
#include "Outlayer/widgets/BackButton.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolView.h"
#include "OutlayerKit/storage/CacheStore.h"

#include "PopoverFixtures.h"
#include "QtTestSupport.h"
#include "WidgetRendering.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace outlayer {
namespace {

using test::Harness;
using testing::Look;

TEST(PopoverRoute, CaseAndTextTellRoutesApart) {
    // A route's kind and its text both count: the same text under a different kind is a different
    // route, so the set of four, with one duplicate, holds three.
    EXPECT_NE(PopoverRoute::other("USD"), PopoverRoute::service("USD"));
    EXPECT_EQ(PopoverRoute::service("provider:a"), PopoverRoute::service("provider:a"));
    EXPECT_EQ(PopoverRoute::service("provider:a").hash(), PopoverRoute::service("provider:a").hash());
    const std::unordered_set<PopoverRoute> routes{PopoverRoute::other("USD"), PopoverRoute::service("USD"),
                                                  PopoverRoute::service("USD"), PopoverRoute::other("EUR")};
    EXPECT_EQ(routes.size(), 3u);
}

TEST(PopoverRoute, DetailBackLabelNamesThePageBelowTheLastMatchingRoute) {
    using R = PopoverRoute;
    struct Case {
        std::vector<PopoverRoute> path;
        std::string key;
        std::string label;
    };
    // Traced from the cases: the label names the route just below the last service route with the
    // key, giving "Other" when that route is other and "All services" otherwise. In the third case
    // the last match is at index 3 with other("EUR") below it, so the label is "Other"; in the
    // fourth, service("provider:x") lies below, so it is "All services".
    const std::vector<Case> cases{
        {{R::other("USD"), R::service("provider:abc")}, "provider:abc", "Other"},
        {{R::service("provider:abc")}, "provider:abc", "All services"},
        {{R::other("USD"), R::service("provider:abc"), R::other("EUR"), R::service("provider:abc")}, "provider:abc", "Other"},
        {{R::other("USD"), R::service("provider:abc"), R::service("provider:x"), R::service("provider:abc")},
         "provider:abc", "All services"},
        // An `other` route whose text equals the key is no match.
        {{R::other("provider:abc")}, "provider:abc", "All services"},
        {{}, "provider:abc", "All services"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detailBackLabel(c.path, c.key), c.label) << c.path.size();
    }
}

TEST(PopoverContentHeight, FollowsTheReportBetweenTheFloorAndTheScreensCap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> content;
        std::optional<double> screen;
        double height;
    };
    // Worked from the cases: no report, or a NaN report, gives the floor of 420; a report is
    // capped at the screen height less 48 (1200 on 800 gives 752), or at 760 when there is no
    // screen; a cap below the floor leaves 420 (900 on 400), and so does a NaN screen.
    const std::vector<Case> cases{
        {std::nullopt, 1000, 420}, {std::nullopt, 200, 420}, {std::nullopt, std::nullopt, 420},
        {300, 1000, 420},          {600, 1000, 600},         {1200, 800, 752},
        {300, 400, 420},           {900, 400, 420},          {900, 468, 420},
        {900, std::nullopt, 760},  {900, nan, 420},          {nan, 1000, 420},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PopoverContentHeight::popoverHeight(c.content, c.screen), c.height)
            << c.content.value_or(-1) << " on " << c.screen.value_or(-1);
    }
    PopoverContentHeight::Value gathered;
    for (const PopoverContentHeight::Value& report : {PopoverContentHeight::Value(300), PopoverContentHeight::Value(),
                                                      PopoverContentHeight::Value(500), PopoverContentHeight::Value()}) {
        // Empty reports leave the gathered value alone, so after 300 and 500 it holds 500.
        PopoverContentHeight::reduce(gathered, report);
    }
    EXPECT_EQ(gathered, 500);
}

// A page that reports `height` (none: reports nothing) and offers the way back.
std::unique_ptr<QWidget> page(const QString& name, std::optional<int> height, PopoverRootView& root) {
    auto widget = std::make_unique<QWidget>();
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget.get());
    layout->addWidget(new BackButton(name, [&root] { root.path().removeLast(); }));
    if (height) {
        auto* content = new QWidget;
        content->setFixedHeight(*height);
        layout->addWidget(content);
        // With margins and spacing at zero, the page is exactly as tall as the content's fixed
        // height.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        reportPopoverContentHeight(*content);
    }
    return widget;
}

struct RootFixture {
    Harness harness;
    std::unique_ptr<AppState> state = harness.makeState();
    int settingsOpened = 0;
    // The root is built after the state, in member order, and counts each request to open
    // settings.
    PopoverRootView root{*state, [this] { ++settingsOpened; }};
    // Which services exist: a `service` route to any other key finds nothing.
    std::set<std::string> services{"provider:a"};

    RootFixture() {
        // The list page is a QLabel named "list", so tests recognise it by its object name alone.
        root.setServiceListPage([](PopoverRootView&) {
            auto list = std::make_unique<QLabel>(QStringLiteral("list"));
            list->setObjectName(QStringLiteral("list"));
            return list;
        });
        root.setDestination(PopoverRoute::Kind::other, [](const PopoverRoute& route, PopoverRootView& owner) {
            return page(QStringLiteral("other ") + QString::fromStdString(route.text()), std::nullopt, owner);
        });
        // A key missing from services makes the destination return nullptr, which the root answers
        // with its own page carrying a way back.
        root.setDestination(PopoverRoute::Kind::service, [this](const PopoverRoute& route, PopoverRootView& owner) {
            return services.count(route.text()) != 0
                       ? page(QStringLiteral("service ") + QString::fromStdString(route.text()), 500, owner)
                       : nullptr;
        });
        // A ready configuration makes the fixture start on the list page.
        state->setConfigState(ConfigState::ready());
    }

    // An empty name means the root has no current page.
    QString pageName() const { return root.currentPage() != nullptr ? root.currentPage()->objectName() : QString(); }
};

TEST(PopoverRootView, TheRootPageFollowsTheConfigurationAndTheCachedFigures) {
    DashboardSnapshot withSummary;
    withSummary.summary = test::summaryOf({{"USD", 3}});
    DashboardSnapshot providersOnly;
    providersOnly.providers = {test::provider("a", "A")};
    struct Case {
        const char* what;
        ConfigState state;
        DashboardSnapshot snapshot;
        const char* page;
    };
    // Traced from the cases: a missing key shows the setup prompt even when figures are cached; an
    // unavailable keyring still shows the list when anything is cached, even providers alone; with
    // nothing cached it shows the notice for its failure kind; ready with nothing cached shows the
    // list.
    const std::vector<Case> cases{
        {"no key, cached figures", ConfigState::needsAPIKey(), withSummary, "setup"},
        {"locked keyring, providers only", ConfigState::keychainUnavailable(KeychainFailureKind::lockedScreen),
         providersOnly, "list"},
        {"unreadable keyring, nothing cached", ConfigState::keychainUnavailable(KeychainFailureKind::unexpected), {},
         "keyring unexpected"},
        {"locked keyring, nothing cached", ConfigState::keychainUnavailable(KeychainFailureKind::lockedScreen), {},
         "keyring locked"},
        {"ready, nothing cached", ConfigState::ready(), {}, "list"},
    };
    RootFixture fixture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One fixture serves every case, so the snapshot and the state are set again each time
        // before the page is read.
        fixture.state->setSnapshot(c.snapshot);
        fixture.state->setConfigState(c.state);
        QWidget* shown = fixture.root.currentPage();
        std::string page = "other";
        if (qobject_cast<SetupPromptView*>(shown) != nullptr) {
            page = "setup";
        } else if (const auto* notice = qobject_cast<KeychainUnavailableView*>(shown)) {
            page = notice->kind() == KeychainFailureKind::lockedScreen ? "keyring locked" : "keyring unexpected";
        } else if (shown != nullptr && shown->objectName() == QStringLiteral("list")) {
            page = "list";
        }
        EXPECT_EQ(page, c.page);
        // The notices report nothing.
        EXPECT_EQ(fixture.root.popoverHeight(), 420);
    }
}

TEST(PopoverRootView, RoutesShowTheirPagesAndTheHeightFollowsThePageOnTop) {
    RootFixture fixture;
    PopoverRootView& root = fixture.root;
    // The spy records each height the root announces, so the final argument can be checked against
    // the clamped value.
    QSignalSpy heights(&root, &PopoverRootView::popoverHeightChanged);
    EXPECT_EQ(fixture.pageName(), QStringLiteral("list"));
    EXPECT_EQ(root.width(), 440);

    root.path().append(PopoverRoute::other("USD"));
    EXPECT_EQ(fixture.pageName(), QStringLiteral("other USD"));
    // The other page reports nothing, so contentHeight is empty and the height falls back to the
    // floor of 420.
    EXPECT_EQ(root.contentHeight(), std::nullopt);
    EXPECT_EQ(root.popoverHeight(), 420);

    root.path().append(PopoverRoute::service("provider:a"));
    EXPECT_EQ(fixture.pageName(), QStringLiteral("service provider:a"));
    ASSERT_TRUE(root.contentHeight().has_value());
    EXPECT_EQ(*root.contentHeight(), 500);
    // The expected height is worked out from the real screen's visible height, because the cap
    // depends on the screen the test runs on.
    const int expected = static_cast<int>(
        PopoverContentHeight::popoverHeight(500, PopoverContentHeight::mainScreenVisibleHeight()));
    EXPECT_EQ(root.popoverHeight(), expected);
    EXPECT_EQ(root.height(), expected);
    ASSERT_FALSE(heights.isEmpty());
    EXPECT_EQ(heights.last().at(0).toInt(), expected);

    // Back to the all-services page: no report, the floor again; the page below was kept.
    QWidget* otherPage = nullptr;
    root.path().removeLast();
    otherPage = root.currentPage();
    EXPECT_EQ(fixture.pageName(), QStringLiteral("other USD"));
    EXPECT_EQ(root.popoverHeight(), 420);
    // A push and a pop again return the same widget pointer, so the page below was kept rather
    // than rebuilt.
    root.path().append(PopoverRoute::service("provider:a"));
    root.path().removeLast();
    EXPECT_EQ(root.currentPage(), otherPage);
}

TEST(PopoverRootView, EscapePopsExactlyOneRoute) {
    RootFixture fixture;
    PopoverRootView& root = fixture.root;
    // setRoutes replaces the whole path at once, which builds the two-page stack without going
    // through the list page.
    root.path().setRoutes({PopoverRoute::other("USD"), PopoverRoute::service("provider:a")});
    root.show();
    root.activateWindow();
    // The key clicks are sent only once the root window is active, so Escape reaches it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

    QTest::keyClick(&root, Qt::Key_Escape);
    ASSERT_EQ(root.path().routes().size(), 1u);
    EXPECT_EQ(root.path().routes()[0], PopoverRoute::other("USD"));
    EXPECT_EQ(fixture.pageName(), QStringLiteral("other USD"));

    QTest::keyClick(&root, Qt::Key_Escape);
    EXPECT_TRUE(root.path().isEmpty());
    EXPECT_EQ(fixture.pageName(), QStringLiteral("list"));
    // Nothing left to leave.
    QTest::keyClick(&root, Qt::Key_Escape);
    EXPECT_TRUE(root.path().isEmpty());
}

TEST(PopoverRootView, ARouteToAServiceThatIsGoneGetsAPageWithTheWayBack) {
    RootFixture fixture;
    PopoverRootView& root = fixture.root;
    // provider:gone is not in the fixture's services, so the destination returns nullptr and the
    // root builds the fallback page.
    root.path().setRoutes({PopoverRoute::other("USD"), PopoverRoute::service("provider:gone")});
    QWidget* shown = root.currentPage();
    ASSERT_NE(shown, nullptr);
    const auto* back = shown->findChild<BackButton*>();
    ASSERT_NE(back, nullptr);
    // The label names the page below: other("USD") gives "Other", and with no route below, the
    // label is "All services".
    EXPECT_EQ(back->destination(), QStringLiteral("Other"));
    EXPECT_EQ(root.popoverHeight(), 420);
    // findChild was called on a const pointer, so the const is cast away to hand mouseClick a
    // button it can press.
    QTest::mouseClick(const_cast<BackButton*>(back), Qt::LeftButton);
    ASSERT_EQ(root.path().routes().size(), 1u);
    EXPECT_EQ(fixture.pageName(), QStringLiteral("other USD"));

    root.path().setRoutes({PopoverRoute::service("provider:gone")});
    ASSERT_NE(root.currentPage()->findChild<BackButton*>(), nullptr);
    EXPECT_EQ(root.currentPage()->findChild<BackButton*>()->destination(), QStringLiteral("All services"));
}

// A popup opened before the keyring has first answered shows the cached figures, not the setup
// prompt; the prompt comes once the answer is that no key is stored.
TEST(PopoverRootView, BeforeTheKeyringFirstAnswersTheCachedFiguresShow) {
    Harness harness;
    DashboardSnapshot cached;
    cached.summary = test::summaryOf({{"USD", 3}});
    // The cache is saved before the state is made, and the keyring is held back, so the state
    // starts from the cached summary while its configuration is still unknown.
    CacheStore(harness.cacheFolder()).save(cached);
    harness.secrets->hold();
    const std::unique_ptr<AppState> state = harness.makeStateAtOnce();
    PopoverRootView root{*state, [] {}};
    root.setServiceListPage([](PopoverRootView&) {
        auto list = std::make_unique<QLabel>(QStringLiteral("list"));
        list->setObjectName(QStringLiteral("list"));
        return list;
    });
    ASSERT_NE(root.currentPage(), nullptr);
    EXPECT_EQ(root.currentPage()->objectName(), QStringLiteral("list"));

    // Releasing the keyring and letting the passes settle lets the keyring answer that no key is
    // stored, which brings up the setup prompt.
    harness.secrets->release();
    Harness::settlePasses(*state);
    EXPECT_NE(qobject_cast<SetupPromptView*>(root.currentPage()), nullptr);
}

TEST(PopoverRootView, RoutesShowOnlyOverTheServiceList) {
    RootFixture fixture;
    PopoverRootView& root = fixture.root;
    root.path().append(PopoverRoute::service("provider:a"));
    EXPECT_EQ(fixture.pageName(), QStringLiteral("service provider:a"));

    // The key was removed: the setup prompt shows whatever the path holds, and the floor height.
    fixture.state->setConfigState(ConfigState::needsAPIKey());
    EXPECT_NE(qobject_cast<SetupPromptView*>(root.currentPage()), nullptr);
    EXPECT_EQ(root.popoverHeight(), 420);
    // Showing the prompt leaves the path untouched, which is why the service page comes back once
    // the state is ready again.
    EXPECT_EQ(root.path().routes().size(), 1u);

    fixture.state->setConfigState(ConfigState::ready());
    EXPECT_EQ(fixture.pageName(), QStringLiteral("service provider:a"));
}

TEST(NoticeViews, SlotsCarryTheirSymbolTitleAndBodyAndTheButtonOpensSettingsOnce) {
    struct Case {
        const char* name;
        // Each case builds its notice from a callback, so the test can count how often the button
        // calls it.
        std::function<std::unique_ptr<FullPageNotice>(std::function<void()>)> make;
        std::string symbol;
        QString title;
        QString body;
        bool prominent;
    };
    const std::vector<Case> cases{
        {"SetupPromptView", [](auto open) { return std::make_unique<SetupPromptView>(open); }, "key.slash",
         QStringLiteral("Add your API key to get started"),
         QStringLiteral(u"Generate a programmatic API key from Settings \u2192 API keys in the web app, then add it here."),
         true},
        {"KeychainUnavailableView-locked",
         [](auto open) { return std::make_unique<KeychainUnavailableView>(KeychainFailureKind::lockedScreen, open); },
         "lock", QStringLiteral("Keyring unavailable"), QStringLiteral("Unlock your computer and open Outlayer again."),
         false},
        {"KeychainUnavailableView-unexpected",
         [](auto open) { return std::make_unique<KeychainUnavailableView>(KeychainFailureKind::unexpected, open); },
         "exclamationmark.triangle", QStringLiteral("Keyring unavailable"),
         QStringLiteral(u"Outlayer can't reach the keyring right now. This usually clears on its own \u2014 if it "
                        u"doesn't, check your API key in Settings."),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int opened = 0;
        std::unique_ptr<FullPageNotice> notice = c.make([&] { ++opened; });
        EXPECT_EQ(notice->symbol().name(), c.symbol);
        EXPECT_EQ(notice->symbol().color(), NamedColor::secondary);
        EXPECT_EQ(notice->title().text(), c.title);
        EXPECT_EQ(notice->body().text(), c.body);
        EXPECT_EQ(notice->button().text(), QStringLiteral("Open Settings"));
        // isDefault marks the prominent button: only the setup prompt has one.
        EXPECT_EQ(notice->button().isDefault(), c.prominent);
        // One click must call the open-settings callback exactly once.
        QTest::mouseClick(&notice->button(), Qt::LeftButton);
        EXPECT_EQ(opened, 1);

        for (const Look look : {Look::light, Look::dark}) {
            // Each notice is rendered at the popover's 440×420 in the light and the dark look, and
            // each image is kept under the case's name and look.
            const QImage image = testing::render(*notice, QSize(440, 420), look);
            testing::keepPng(image, QString::fromLatin1(c.name) + QStringLiteral("-") + QString::fromLatin1(testing::lookName(look)));
            // The prominent button is filled with the accent, the ordinary one is not.
            const QRect button = notice->button().geometry();
            // The sample point lies 6 pixels inside the button's left edge at its vertical centre,
            // and it must match the palette's highlight colour within a tolerance of 8 only for
            // the prominent button.
            const QPointF inside(button.left() + 6, button.center().y());
            const QColor accent = notice->button().palette().color(QPalette::Highlight);
            EXPECT_EQ(testing::sameColor(testing::pixelAt(image, inside), accent, 8), c.prominent) << testing::lookName(look);
        }
        // At the popover's width the body wraps onto centred lines and keeps every character.
        const StyledLabel& body = notice->body();
        EXPECT_EQ(body.shownText(), c.body);
        EXPECT_TRUE(body.alignment() & Qt::AlignHCenter);
        // The height the body needs is measured by wrapping its text at the label's width in a box
        // far taller than any text, so the label's height must be at least that for no line to be
        // cut.
        const QRect needed = QFontMetrics(body.font()).boundingRect(QRect(0, 0, body.width(), 100000), Qt::TextWordWrap, c.body);
        EXPECT_GE(body.height(), needed.height());
    }
    // The setup prompt's body needs more than one line at 440.
    SetupPromptView prompt([] {});
    testing::render(prompt, QSize(440, 420), Look::light);
    // Over 1.5 line heights means the setup prompt's body takes at least two lines at the
    // popover's width.
    EXPECT_GT(prompt.body().height(), 1.5 * QFontMetrics(prompt.body().font()).height());
}

}  // namespace
}  // namespace outlayer
