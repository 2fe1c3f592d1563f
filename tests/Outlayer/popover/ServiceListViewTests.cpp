/*
 * Tests the popover's service-list page through a real root view and app state. The Popover
 * fixture builds an account, stores its secrets, settles the config state and installs a factory
 * that builds the page. open() shows the root and waits until the snapshot lists every
 * non-subscription card, so tests call it before reading the page. Tests then drive the page with
 * synthesized Qt mouse, context-menu and wheel events, and with edited snapshots published through
 * setSnapshot. They check navigation routes, persisted view choices, the height reported to the
 * host, and that labels fit their places. Rendering tests keep PNGs in the light and dark looks,
 * some under a 13-point desktop font.
 */
#include "Outlayer/popover/OtherDonutView.h"
#include "Outlayer/popover/PopoverRootView.h"
#include "Outlayer/popover/ServiceListContent.h"
#include "Outlayer/popover/ServiceListFooter.h"
#include "Outlayer/popover/ServiceRow.h"
#include "Outlayer/popover/ServiceListView.h"
#include "Outlayer/popover/SpendingDonutView.h"
#include "Outlayer/popover/SummaryStripView.h"
#include "Outlayer/popover/ViewPreferences.h"
#include "Outlayer/popover/DonutSideLabel.h"
#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/BackButton.h"
#include "Outlayer/widgets/Divider.h"
#include "Outlayer/widgets/HeroAmount.h"
#include "Outlayer/widgets/LimitArcsView.h"
#include "Outlayer/widgets/SpendLimitBarView.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolButton.h"
#include "OutlayerKit/dashboard/DonutLabelFit.h"

#include "Outlayer/app/AppStateTestSupport.h"

#include "PopoverFixtures.h"
#include "QtTestSupport.h"
#include "standin/DemoStandin.h"
#include "WidgetRendering.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using testing::Look;

// Nine services that spend dollars, the three smallest folded into Other on the root ring, and one
// that spends euros.
standin::AccountData mixedAccount() {
    // Starts from the demo account so its other fields keep their values, then replaces every
    // provider card with the ones built below.
    standin::AccountData account = test::demoAccount();
    account.primaryCurrency = "USD";
    account.providers.clear();
    // The nine amounts sum to 942 dollars. The three smallest, 50 + 1 + 1, give the 52 dollars the
    // Other tests expect; 52 / 942 ≈ 5.5%, which shows as 6%.
    const double amounts[] = {300, 200, 150, 100, 80, 60, 50, 1, 1};
    // Card i gets id "p" + i and amounts[i], so p0 spends 300 and p8 spends 1. Tests address
    // slices and rows by "provider:p" plus the index.
    for (int i = 0; i < 9; ++i) {
        const std::string id = "p" + std::to_string(i);
        account.providers.push_back(standin::ProviderCard{
            .providerID = id,
            .displayName = "Service " + std::to_string(i),
            .lastFetchedAt = "2024-05-01T10:00:00Z",
            .lastStatus = "success",
            .lines = {{"m", "Model", amounts[i], "USD", std::nullopt, std::nullopt}},
        });
    }
    // The only euro card, which is why the tests expect a second ring.
    account.providers.push_back(standin::ProviderCard{
        .providerID = "eu",
        .displayName = "Euro Service",
        .lastFetchedAt = "2024-05-01T10:00:00Z",
        .lastStatus = "success",
        .lines = {{"m", "Model", 25, "EUR", std::nullopt, std::nullopt}},
    });
    return account;
}

// The popover as the host builds it, against the stand-in: the root with the service list page.
struct Popover {
    // The number of cards the snapshot must list before open() returns; subscription cards are
    // left out of the count that the wait compares against.
    std::size_t providerCount;
    test::Harness harness;
    std::unique_ptr<AppState> state;
    std::unique_ptr<PopoverRootView> root;
    // Route keys of the items whose refresh action fired, in order; filled by the first callback
    // given to ServiceListView::Actions.
    std::vector<std::string> refreshed;

    // Members are initialised in declaration order, so providerCount is counted before the account
    // is moved into the harness; counting afterwards would read a moved-from account.
    explicit Popover(standin::AccountData account = mixedAccount())
        : providerCount(static_cast<std::size_t>(std::count_if(
              account.providers.begin(), account.providers.end(),
              [](const standin::ProviderCard& card) { return card.kind != "subscription"; }))),
          harness(std::move(account)) {
        // QCoro::waitFor below blocks until the recompute coroutine finishes, so the configuration
        // is settled before any view is built.
        harness.storeSecrets();
        state = harness.makeState();
        QCoro::waitFor(state->recomputeConfigState());
        root = std::make_unique<PopoverRootView>(*state, [] {});
        // The factory captures this so the refresh action can record route keys into refreshed;
        // the second action does nothing.
        root->setServiceListPage([this](PopoverRootView& popover) {
            return std::make_unique<ServiceListView>(
                popover, ServiceListView::Actions{[this](const ServiceItem& item) { refreshed.push_back(item.routeKey()); },
                                                  [] {}});
        });
    }

    // qobject_cast yields null if the root page is not a ServiceListView, so this relies on the
    // factory above having built the root page.
    ServiceListView& page() const { return *qobject_cast<ServiceListView*>(root->rootPage()); }

    // Opening the popup: the page appears and loads the dashboard.
    void open() {
        root->move(3000, 3000);
        root->show();
        // A failed ASSERT in this void helper returns only from open(), not from the calling test,
        // so the caller goes on running.
        ASSERT_TRUE(testing::waitUntil([&] { return state->snapshot().providers.size() == providerCount; }));
        // Flushes the events queued by the snapshot's arrival, so the page's widgets reflect it
        // before the test reads them.
        QApplication::processEvents();
    }

    SettingsDefaults& defaults() const { return *harness.settings->defaults(); }
};

TEST(ServiceListView, OpeningLoadsTheDashboardWithOneRingPerCurrency) {
    Popover popover;
    // Empty before open(): the dashboard loads when the popup opens, not when it is built.
    ASSERT_TRUE(popover.state->snapshot().providers.empty());
    popover.open();
    ServiceListView& page = popover.page();
    const std::vector<SpendingDonutView*> donuts = page.donuts();
    // One ring from the nine dollar cards and one from the euro card.
    ASSERT_EQ(donuts.size(), 2u);
    EXPECT_EQ(donuts[0]->values().inputs().currencyRing.currency, "USD");
    EXPECT_EQ(donuts[0]->values().inputs().centerCaption, "USD");
    EXPECT_EQ(donuts[1]->values().inputs().centerCaption, "EUR");
    // Only the last ring may show the strips.
    EXPECT_FALSE(donuts[0]->values().inputs().showsAttentionStrip);
    EXPECT_TRUE(donuts[1]->values().inputs().showsAttentionStrip);
    EXPECT_EQ(donuts[0]->height(), 250);
    // The colour slots were stored when the page appeared.
    const HueSlots stored = ServiceListValues::decodeHueSlots(ViewPreferences(popover.defaults()).segmentHueSlots());
    EXPECT_EQ(stored.slot("provider:eu"), 0);
    EXPECT_EQ(stored.slot("provider:p0"), 1);
    // Two rings report their height: the popover grows past its floor.
    EXPECT_GT(popover.root->popoverHeight(), 420);
    EXPECT_TRUE(page.headerTexts().contains(QStringLiteral("MONTH-TO-DATE")));
}

TEST(ServiceListView, OtherOpensTheAllServicesPageAndAServiceFromThereGoesBackToOther) {
    Popover popover;
    popover.open();
    SpendingDonutView* usd = popover.page().donuts().front();
    // "__other__" is the id of the slice that folds the smallest services on the dollar ring.
    const Segment* other = usd->values().segment("__other__");
    ASSERT_NE(other, nullptr);
    const DonutAreaGeometry area = usd->areaGeometry();
    // Aims at the middle of the band and the middle angle of the Other slice, so the click lands
    // on it even though the slice is narrow.
    const QPointF point = Angles::pointOnCircle({area.centerX, area.centerY}, (area.outerRadius + area.innerRadius) / 2,
                                                (other->startDegrees + other->endDegrees) / 2);
    // Only a release is sent, without a press; the route check below shows that this alone
    // navigates.
    QMouseEvent click(QEvent::MouseButtonRelease, point, usd->ringArea().mapToGlobal(point), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&usd->ringArea(), &click);
    // The whole path is compared, so it must hold exactly the Other route for USD and nothing
    // else.
    ASSERT_EQ(popover.root->path().routes(), std::vector<PopoverRoute>{PopoverRoute::other("USD")});

    auto* all = qobject_cast<OtherDonutView*>(popover.root->currentPage());
    ASSERT_NE(all, nullptr);
    // The all-services page reports nothing: the popover is at its floor.
    EXPECT_EQ(popover.root->popoverHeight(), 420);
    ASSERT_NE(all->donut(), nullptr);
    // Three slices: p6 at 50, and p7 and p8 at 1 each.
    EXPECT_EQ(all->donut()->values().segments().size(), 3u);
    // 50 + 1 + 1 = 52, formatted as dollars with cents.
    EXPECT_EQ(all->totalText(), QStringLiteral("$52.00"));
    // 52 of 942.
    EXPECT_EQ(all->shareText(), QStringLiteral("\u00B7 6% of monthly USD"));

    // A member opens its page on top, whose way back is "Other".
    const ServiceItem first = all->donut()->values().groups().front().members.front();
    // Clicks at (1, 1) inside the member's side label; a release alone again triggers navigation.
    QMouseEvent labelClick(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
    QApplication::sendEvent(all->donut()->sideLabel(first.routeKey()), &labelClick);
    // The service page is pushed on top of Other, giving two routes.
    ASSERT_EQ(popover.root->path().routes().size(), 2u);
    EXPECT_EQ(popover.root->path().routes()[1], PopoverRoute::service(first.routeKey()));
    QWidget* detail = popover.root->currentPage();
    ASSERT_NE(detail, nullptr);
    // The detail page has exactly one back button, and its destination names the page beneath it.
    const auto backs = detail->findChildren<BackButton*>();
    ASSERT_EQ(backs.size(), 1);
    EXPECT_EQ(backs.front()->destination(), QStringLiteral("Other"));
}

TEST(ServiceListView, ListModeTogglesPersistInTheSettings) {
    Popover popover;
    popover.open();
    ServiceListView& page = popover.page();
    EXPECT_FALSE(page.showsList());
    // Clicking the footer toggle switches the body to the list, and the donuts go with the old
    // body.
    page.footer().listToggle().click();
    EXPECT_TRUE(page.showsList());
    EXPECT_TRUE(page.donuts().empty());
    EXPECT_TRUE(ViewPreferences(popover.defaults()).dashboardShowList());
    // A page built afterwards opens in list mode, and reads the file, not the first page.
    SettingsFile reread(popover.harness.folder.path() / "settings.json");
    EXPECT_TRUE(reread.boolean(ViewPreferences::dashboardShowListKey));

    // The all-services page keeps its own choice.
    std::unique_ptr<QWidget> otherPage = page.otherPage("USD");
    auto* all = qobject_cast<OtherDonutView*>(otherPage.get());
    ASSERT_NE(all, nullptr);
    // The Other page has its own list setting, so it still opens as a donut although the dashboard
    // switched to the list.
    EXPECT_FALSE(all->showsList());
    // The symbol and help text name the mode a click would switch to, not the mode now shown.
    EXPECT_EQ(all->modeToggle().symbol(), "list.bullet");
    EXPECT_EQ(all->modeToggle().help(), QStringLiteral("Show the spending list"));
    all->modeToggle().click();
    EXPECT_TRUE(all->showsList());
    EXPECT_EQ(all->modeToggle().symbol(), "chart.pie");
    EXPECT_EQ(all->modeToggle().help(), QStringLiteral("Show the spending graph"));
    // One row for each folded member: p6, p7 and p8.
    EXPECT_EQ(all->rows().size(), 3u);
    EXPECT_TRUE(ViewPreferences(popover.defaults()).otherShowList());
    // A newly built Other page reads otherShowList and opens in list mode.
    EXPECT_TRUE(qobject_cast<OtherDonutView*>(page.otherPage("USD").get())->showsList());
}

TEST(ServiceListView, ThePopoverFollowsTheBodyShownBetweenDonutsAndList) {
    Popover popover;
    // Records every height reported to the host, in order, so the last report can be checked.
    std::vector<int> hostHeights;
    QObject::connect(popover.root.get(), &PopoverRootView::popoverHeightChanged,
                     [&](int height) { hostHeights.push_back(height); });
    popover.open();
    const int donutsHeight = popover.root->popoverHeight();
    ASSERT_GT(donutsHeight, 420);

    // The list reports nothing: the popover drops to its floor, and the host is told.
    popover.page().footer().listToggle().click();
    // nullopt means the list body reports no content height, so the root falls back to its floor.
    EXPECT_EQ(popover.root->contentHeight(), std::nullopt);
    EXPECT_EQ(popover.root->popoverHeight(), 420);
    ASSERT_FALSE(hostHeights.empty());
    EXPECT_EQ(hostHeights.back(), 420);
    // Still so once the old body is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(popover.root->popoverHeight(), 420);

    // Back to the donuts: their height again.
    popover.page().footer().listToggle().click();
    // Lets the rebuilt donuts lay out and report their height before it is read.
    QApplication::processEvents();
    EXPECT_EQ(popover.root->popoverHeight(), donutsHeight);
    EXPECT_EQ(hostHeights.back(), donutsHeight);
}

TEST(ServiceListView, TheListKeptWhileTheDonutsShowComesBackWithTheLatestDashboard) {
    Popover popover;
    popover.open();
    ServiceListView& page = popover.page();
    page.footer().listToggle().click();
    // A QPointer becomes null if the list widget is deleted, so it detects whether the list
    // survives the switch back to donuts.
    const QPointer<ServiceListContent> list = qobject_cast<ServiceListContent*>(page.body());
    ASSERT_FALSE(list.isNull());
    // Ten rows: the nine dollar services and the euro one.
    ASSERT_EQ(list->rows().size(), 10u);
    // Kept as a raw pointer so the test can later check that the same row object is reused.
    ServiceRow* kept = list->rows().front();

    page.footer().listToggle().click();
    // Runs pending deleteLater calls now, so a list scheduled for deletion would already be gone
    // at the null check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(list.isNull());
    EXPECT_TRUE(list->isHidden());
    // The euro service goes while the donuts show, and one with a spending limit comes.
    DashboardSnapshot changed = popover.state->snapshot();
    std::erase_if(changed.providers, [](const ProviderInfo& card) { return card.id == "eu"; });
    std::erase_if(changed.breakdown, [](const ProviderBreakdown& row) { return row.providerID == "eu"; });
    ProviderInfo limited = test::provider("limited", "Limited");
    // A spend limit at warning level, so this provider's row must carry a limit bar.
    limited.spendLimit = SpendLimit{500, "USD", 80, 425, 85, SpendLevel::warning, {}};
    changed.providers.push_back(limited);
    // The limited provider spends 0.5 dollars.
    changed.breakdown.push_back(test::breakdownOf(limited, {{"USD", 0.5}}));
    popover.state->setSnapshot(changed);

    page.footer().listToggle().click();
    // The same object as before: the list is reused, not rebuilt.
    EXPECT_EQ(page.body(), list.data());
    EXPECT_TRUE(list->isVisible());
    // Still ten rows: the euro row went and the limited row came.
    EXPECT_EQ(list->rows().size(), 10u);
    EXPECT_EQ(list->rows().front(), kept);
    // Rows made while the list was hidden show with it, limit bar and all.
    for (const ServiceRow* row : list->rows()) {
        EXPECT_TRUE(row->isVisible()) << row->content().item.routeKey();
    }
    // The new provider's row is appended at the end.
    const ServiceRow* added = list->rows().back();
    ASSERT_EQ(added->content().item.routeKey(), "provider:limited");
    ASSERT_NE(added->findChild<SpendLimitBarView*>(), nullptr);
    EXPECT_TRUE(added->findChild<SpendLimitBarView*>()->isVisible());
    // Only one list content exists under the page, so no second list was made beside the kept one.
    EXPECT_EQ(page.findChildren<ServiceListContent*>().size(), 1);
}

TEST(ServiceListView, OtherRoutesAreDroppedWhenTheSliceGoes) {
    Popover popover;
    popover.open();
    // Sets the path directly: Other for USD, with p7's service page on top.
    popover.root->path().setRoutes({PopoverRoute::other("USD"), PopoverRoute::service("provider:p7")});
    // The smallest services spend nothing more: six are left, and nothing folds any more.
    DashboardSnapshot grown = popover.state->snapshot();
    for (ProviderBreakdown& row : grown.breakdown) {
        if (row.providerID == "p6" || row.providerID == "p7" || row.providerID == "p8") {
            // Zeroing p6 to p8 leaves six spending services; with nothing to fold, the dollar ring
            // has no Other slice.
            row.totals["USD"] = 0;
        }
    }
    popover.state->setSnapshot(grown);
    // The Other route is dropped, but p7's service route stays as the only route.
    EXPECT_EQ(popover.root->path().routes(), std::vector<PopoverRoute>{PopoverRoute::service("provider:p7")});
}

// Where a right click on the slice `id` lands, in the ring area's coordinates.
QPoint slicePoint(const SpendingDonutView& donut, const std::string& id) {
    // Returns a default (0, 0) point when the slice is missing. The ids the cases pass, p0 and p6,
    // exist in the mixed account.
    const Segment* segment = donut.values().segment(id);
    if (segment == nullptr) {
        return {};
    }
    const DonutAreaGeometry area = donut.areaGeometry();
    // The middle of the band at the slice's middle angle, rounded to whole pixels by toPoint.
    return Angles::pointOnCircle({area.centerX, area.centerY}, (area.outerRadius + area.innerRadius) / 2,
                                 (segment->startDegrees + segment->endDegrees) / 2)
        .toPoint();
}

TEST(ServiceListView, AContextMenuOpenWhileItsPageIsRebuiltGoesWithThePage) {
    // A menu of each kind is opened, then something rebuilds the page behind it while it is open.
    struct Case {
        // The label shown by SCOPED_TRACE when a case fails.
        const char* what;
        // Setup run after open(), such as switching to list mode or opening the Other page.
        std::function<void(Popover&)> before;
        // The widget that receives the right click; it is looked up after the setup.
        std::function<QWidget*(Popover&)> owner;
        // The click position, in the owner's own coordinates.
        std::function<QPoint(Popover&)> point;
        // Runs while the menu is open, to rebuild the page behind it.
        std::function<void(Popover&)> rebuild;
        // Defaults to true; only the last case, where nothing rebuilds, expects the owner to
        // survive.
        bool ownerGoes = true;
    };
    // The all-services page, standing on its own like a page the popover shows.
    std::unique_ptr<QWidget> otherPage;
    const auto other = [&otherPage] { return qobject_cast<OtherDonutView*>(otherPage.get()); };
    // Yields a setup that builds the Other page and clicks its toggle only when the mode differs
    // from list, so either stored setting gives the wanted mode.
    const auto openOther = [&otherPage](bool list) {
        return [&otherPage, list](Popover& popover) {
            otherPage = popover.page().otherPage("USD");
            auto* page = qobject_cast<OtherDonutView*>(otherPage.get());
            if (page->showsList() != list) {
                page->modeToggle().click();
            }
            // Sized and shown on its own so that its slices and rows have geometry to receive the
            // click.
            page->resize(440, 600);
            page->show();
        };
    };
    // Starting a refresh is the rebuild used by most cases.
    const auto refreshStarts = [](Popover& popover) { popover.state->setIsRefreshing(true); };
    const auto firstDonut = [](Popover& popover) { return popover.page().donuts().front(); };
    const std::vector<Case> cases{
        {"a slice; a refresh starts", [](Popover&) {},
         [&](Popover& popover) -> QWidget* { return &firstDonut(popover)->ringArea(); },
         [&](Popover& popover) { return slicePoint(*firstDonut(popover), "provider:p0"); }, refreshStarts},
        {"a side label; a refresh ends", refreshStarts,
         [&](Popover& popover) -> QWidget* { return firstDonut(popover)->sideLabel("provider:p0"); },
         [](Popover&) { return QPoint(2, 2); },
         [](Popover& popover) { popover.state->setIsRefreshing(false); }},
        {"a list row; its service leaves the list", [](Popover& popover) { popover.page().footer().listToggle().click(); },
         [](Popover& popover) -> QWidget* {
             // Finds p0's row in list mode; a null return fails the ASSERT in the loop.
             for (ServiceRow* row : qobject_cast<ServiceListContent*>(popover.page().body())->rows()) {
                 if (row->content().item.routeKey() == "provider:p0") {
                     return row;
                 }
             }
             return nullptr;
         },
         [](Popover&) { return QPoint(2, 2); },
         [](Popover& popover) {
             // Removing p0 from both providers and breakdown takes its row out of the list while
             // the menu is open.
             DashboardSnapshot next = popover.state->snapshot();
             std::erase_if(next.providers, [](const ProviderInfo& card) { return card.id == "p0"; });
             std::erase_if(next.breakdown, [](const ProviderBreakdown& row) { return row.providerID == "p0"; });
             popover.state->setSnapshot(next);
         }},
        {"a slice of the all-services page; a refresh starts", openOther(false),
         [&](Popover&) -> QWidget* { return &other()->donut()->ringArea(); },
         [&](Popover&) { return slicePoint(*other()->donut(), "provider:p6"); }, refreshStarts},
        {"a row of the all-services page; a refresh starts", openOther(true),
         [&](Popover&) -> QWidget* { return other()->rows().front(); }, [](Popover&) { return QPoint(2, 2); },
         refreshStarts},
        {"a slice; nothing rebuilds, the menu is closed", [](Popover&) {},
         [&](Popover& popover) -> QWidget* { return &firstDonut(popover)->ringArea(); },
         [&](Popover& popover) { return slicePoint(*firstDonut(popover), "provider:p0"); }, [](Popover&) {}, false},
    };
    // Each case gets a fresh Popover, so only otherPage carries over between cases, and it is
    // reset at the end of each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Popover popover;
        popover.open();
        c.before(popover);
        // Lets the setup's toggles and shows settle before the owner and point are looked up.
        QApplication::processEvents();
        QWidget* owner = c.owner(popover);
        ASSERT_NE(owner, nullptr);
        // Watches the owner so that its deletion can be compared with ownerGoes.
        const QPointer<QWidget> ownerAlive(owner);
        const QPoint point = c.point(popover);

        // Runs once the right click is handled, or inside the menu's own loop if it blocks there.
        bool handled = false;
        bool ran = false;
        bool blocked = false;
        bool opened = false;
        QPointer<QMenu> menu;
        // A zero-delay timer fires on the next event-loop pass: after sendEvent returns if the
        // menu only popped up, or inside QMenu's own loop if it blocks.
        QTimer::singleShot(0, [&] {
            ran = true;
            blocked = !handled;
            // The active popup should be the context menu that the click opened.
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            opened = !menu.isNull();
            c.rebuild(popover);
            // Flushes deferred deletes so a page torn down with deleteLater is really gone before
            // the menu is touched again.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Closes the menu only if it still exists, as it does when nothing rebuilt the page.
            if (menu) {
                menu->close();
            }
        });
        // A mouse-reason context menu event at the point, with its global position mapped from the
        // owner.
        QContextMenuEvent click(QContextMenuEvent::Mouse, point, owner->mapToGlobal(point));
        QApplication::sendEvent(owner, &click);
        handled = true;
        // The timer fires only from an event loop, which waitUntil keeps running.
        ASSERT_TRUE(testing::waitUntil([&] { return ran; }));
        EXPECT_TRUE(opened);
        EXPECT_FALSE(blocked) << "the menu ran its own event loop";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        // In every case the menu object must be deleted by now, whether it went with its page or
        // was closed.
        EXPECT_TRUE(menu.isNull());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The owner is deleted exactly when the case expects it to be.
        EXPECT_EQ(ownerAlive.isNull(), c.ownerGoes);
        // Drops the standalone Other page before the next case builds its Popover.
        otherPage.reset();
    }
}

TEST(OtherDonutView, ShareOfTheMonthTexts) {
    struct Case {
        const char* what;
        double total;
        // nullopt means the snapshot has no summary at all.
        std::optional<CurrencyMap> mtd;
        std::string text;
    };
    const std::vector<Case> cases{
        {"a twentieth", 12.5, CurrencyMap{{"USD", 250}}, "5% of monthly USD"},
        {"more than the month", 300, CurrencyMap{{"USD", 250}}, "120% of monthly USD"},
        {"a sliver", 0.001, CurrencyMap{{"USD", 250}}, "< 1% of monthly USD"},
        {"no summary", 12.5, std::nullopt, ""},
        {"nothing this month", 12.5, CurrencyMap{{"USD", 0}}, ""},
        {"another currency only", 12.5, CurrencyMap{{"EUR", 250}}, ""},
    };
    for (const Case& c : cases) {
        DashboardSnapshot snapshot;
        if (c.mtd) {
            snapshot.summary = MtdSummary{};
            snapshot.summary->mtd = *c.mtd;
        }
        EXPECT_EQ(OtherDonutView::monthlyShareText(c.total, snapshot, "USD"), c.text) << c.what;
    }
    // An empty member list totals 0.
    EXPECT_EQ(OtherDonutView::membersTotal({}, "USD"), 0);
}

// Keeps the popover as it stands in the light and the dark look, as `name`-light and `name`-dark.
void keepInBothLooks(const Popover& popover, const QString& name) {
    for (const Look look : {Look::light, Look::dark}) {
        // The palette is applied and events are processed before rendering, so the widgets draw in
        // the new look's colours.
        popover.root->setPalette(testing::paletteFor(look));
        QApplication::processEvents();
        const QImage image = testing::render(*popover.root, popover.root->size(), look);
        // Files are named name + "-" + the look's name.
        testing::keepPng(image, name + QStringLiteral("-") + QString::fromLatin1(testing::lookName(look)));
    }
}

TEST(ServiceListView, RendersTheDonutListAndAllServicesPagesInBothLooks) {
    Popover popover;
    popover.open();
    keepInBothLooks(popover, QStringLiteral("ServiceListView-donuts"));
    popover.page().footer().listToggle().click();
    keepInBothLooks(popover, QStringLiteral("ServiceListView-list"));
    // append pushes the Other route for USD, so the Other page becomes the current page.
    popover.root->path().append(PopoverRoute::other("USD"));
    keepInBothLooks(popover, QStringLiteral("OtherDonutView-donut"));
    // The current page is the Other page just appended; its toggle switches it to the list.
    qobject_cast<OtherDonutView*>(popover.root->currentPage())->modeToggle().click();
    keepInBothLooks(popover, QStringLiteral("OtherDonutView-list"));
}

// The stand-in's demo account: dollars and euros, a failing card, spend limits and long names.
standin::AccountData demoAccount() {
    // Built with the test key and the current clock, so time-relative values follow the time the
    // test runs.
    return standin::demoAccountData(test::kAPIKey, std::chrono::system_clock::now());
}

TEST(ServiceListView, RendersTheDemoAccountInBothLooks) {
    // Two passes, one with the default desktop font and one at 13 points; only the second adds
    // "-13pt" to the file names.
    for (const std::optional<double> points : {std::optional<double>(), std::optional<double>(13)}) {
        // Held for the whole iteration, so the Popover below is built and rendered under this
        // font.
        const testing::DesktopFont desktop(points);
        const QString font = points ? QStringLiteral("-13pt") : QString();
        Popover popover(demoAccount());
        popover.open();
        keepInBothLooks(popover, QStringLiteral("ServiceListView-demo-donuts") + font);
        popover.page().footer().listToggle().click();
        keepInBothLooks(popover, QStringLiteral("ServiceListView-demo-list") + font);
        // Back to the donuts before Other is opened, so the Other page is pushed over the donut
        // body.
        popover.page().footer().listToggle().click();
        popover.root->path().append(PopoverRoute::other("USD"));
        keepInBothLooks(popover, QStringLiteral("ServiceListView-demo-other") + font);
    }
}

// Whether a label draws its text inside its own rectangle: whole, wrapped onto the lines its height
// holds, or cut at its end with an ellipsis; never cut off by its edge.
::testing::AssertionResult drawsWhole(const StyledLabel& label) {
    // The width inside the margins; only the truncated case compares against it.
    const int width = label.contentsRect().width();
    switch (label.lines()) {
        // A wrapping label fits when the height it needs at its current width is no more than its
        // height.
        case StyledLabel::Lines::wrap:
            if (label.heightForWidth(label.width()) <= label.height()) {
                return ::testing::AssertionSuccess();
            }
            break;
        // A truncated label fits when the text as shown, ellipsis included, is no wider than its
        // content rectangle.
        case StyledLabel::Lines::oneLineTruncated:
            if (label.fontMetrics().horizontalAdvance(label.shownText()) <= width) {
                return ::testing::AssertionSuccess();
            }
            break;
        // A one-line label fits when its size hint is no wider than the widget.
        case StyledLabel::Lines::oneLine:
            if (label.sizeHint().width() <= label.width()) {
                return ::testing::AssertionSuccess();
            }
            break;
    }
    // Any case whose check fails falls through to here, reporting the text and the label's size.
    return ::testing::AssertionFailure() << '"' << label.text().toStdString() << "\" is cut by its edge at "
                                         << label.width() << "x" << label.height();
}

TEST(ServiceListView, DonutTextsOfTheDemoAccountFitTheirPlaces) {
    Popover popover(demoAccount());
    popover.open();
    const std::vector<SpendingDonutView*> donuts = popover.page().donuts();
    ASSERT_EQ(donuts.size(), 2u);
    // The second ring is the euro one.
    EXPECT_EQ(donuts[1]->values().inputs().currencyRing.currency, "EUR");
    for (const SpendingDonutView* donut : donuts) {
        const std::string currency = donut->values().inputs().currencyRing.currency;
        const DonutAreaGeometry area = donut->areaGeometry();
        // The centre block is as wide as the core's geometry says and every text in it shows whole,
        // wrapped or cut with an ellipsis.
        const QWidget& centre = donut->centreBlock();
        // The centre block is as wide as centerBlockWidth rounded to the nearest pixel, and its
        // centre lies within one pixel of the ring's centre.
        EXPECT_EQ(centre.width(), static_cast<int>(std::lround(area.centerBlockWidth()))) << currency;
        EXPECT_NEAR(centre.geometry().center().x(), area.centerX, 1) << currency;
        for (const StyledLabel* label : centre.findChildren<StyledLabel*>()) {
            EXPECT_TRUE(drawsWhole(*label)) << currency;
            // Each label's rectangle, mapped into the block, must lie wholly inside it.
            EXPECT_TRUE(centre.rect().contains(QRect(label->mapTo(&centre, QPoint(0, 0)), label->size())))
                << currency << ": " << label->text().toStdString();
        }
        // The ring's total shows whole, every piece of it inside the amount's own rectangle and that
        // inside the block.
        const auto* hero = centre.findChild<const HeroAmount*>();
        ASSERT_NE(hero, nullptr) << currency;
        const SpendingDonutValues::Inputs& inputs = donut->values().inputs();
        // The layout at the hero's current size gives pieces in unscaled units, which are drawn
        // moved by offset and multiplied by scale.
        const HeroAmount::Layout amount = hero->layout(QSizeF(hero->size()));
        QString shown;
        double right = 0;
        for (const HeroAmount::Piece& piece : amount.pieces) {
            shown += piece.text;
            // right is the far end of the widest-reaching piece, before scaling.
            right = std::max(right, piece.origin.x() + piece.width);
        }
        const Formatters::HeroParts parts = Formatters::heroParts(inputs.currencyRing.total);
        // In split form the pieces spell "$", the dollars, "." and the cents; otherwise the full
        // money string in the ring's currency and locale.
        const std::string whole = amount.form == HeroAmount::Form::split
                                      ? "$" + parts.dollars + "." + parts.cents
                                      : Formatters::money(inputs.currencyRing.total, currency, inputs.locale);
        EXPECT_EQ(shown.toStdString(), whole) << currency;
        EXPECT_GE(amount.offset.x(), 0) << currency;
        // The scaled right end must stay within the hero's width, with 1e-9 of slack for
        // floating-point error.
        EXPECT_LE(amount.offset.x() + right * amount.scale, hero->width() + 1e-9) << currency;
        EXPECT_TRUE(centre.rect().contains(hero->geometry())) << currency;
        // Side labels: whole or cut at their ends, and inside the page's inset on either side.
        ASSERT_FALSE(donut->sideLabels().empty()) << currency;
        for (const DonutSideLabel* side : donut->sideLabels()) {
            for (const StyledLabel* label : side->findChildren<StyledLabel*>()) {
                EXPECT_TRUE(drawsWhole(*label)) << currency;
                const QRect placed(label->mapTo(&donut->ringArea(), QPoint(0, 0)), label->size());
                // Each side label keeps kDefaultPadding from both edges of the ring area; right()
                // + 1 is used because QRect::right is the last pixel inside.
                EXPECT_GE(placed.left(), kDefaultPadding) << label->text().toStdString();
                EXPECT_LE(placed.right() + 1, donut->ringArea().width() - kDefaultPadding) << label->text().toStdString();
            }
        }
    }
    // The long name on the left is cut at its end, not pushed to the page's edge.
    const DonutSideLabel* copilot = donuts[0]->sideLabel("subscription:github-copilot");
    ASSERT_NE(copilot, nullptr);
    const StyledLabel* name = copilot->findChild<StyledLabel*>(QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->shownText().startsWith(QStringLiteral("GitHub Copilot")));
    EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026)));

    // The strips under the last donut: the failing card's name whole, its health text cut at the end.
    const QWidget* strip = donuts[1]->attentionStrip();
    ASSERT_NE(strip, nullptr);
    // The strip's entry, found by object name, holds two labels: the service name, then its health
    // text.
    const QList<StyledLabel*> line = strip->findChild<QWidget*>(QStringLiteral("hetzner"))->findChildren<StyledLabel*>();
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line[0]->shownText(), QStringLiteral("Hetzner Cloud"));
    EXPECT_TRUE(line[1]->shownText().startsWith(QStringLiteral("Hetzner Cloud rejected the credential")));
    EXPECT_TRUE(line[1]->shownText().endsWith(QChar(0x2026)));
    // Both strips must exist under the last ring, and every label in them must fit.
    for (const QWidget* under : {donuts[1]->attentionStrip(), donuts[1]->limitStrip()}) {
        ASSERT_NE(under, nullptr);
        for (const StyledLabel* label : under->findChildren<StyledLabel*>()) {
            EXPECT_TRUE(drawsWhole(*label));
        }
    }
}

TEST(ServiceListView, DonutLabelsKeepTheirFiguresWholeWithTheDesktopsFont) {
    for (const std::optional<double> points : {std::optional<double>(), std::optional<double>(13)}) {
        const QString fontName = points ? QStringLiteral("13pt") : QStringLiteral("default-font");
        SCOPED_TRACE(fontName.toStdString());
        const testing::DesktopFont desktop(points);
        Popover popover(demoAccount());
        popover.open();
        keepInBothLooks(popover, QStringLiteral("ServiceListView-demo-donuts-") + fontName);
        // natural is the caption2 point size, the largest a side label may use; smallest is the
        // floor that DonutLabelFit allows below it.
        const double natural = FontRoles::font(FontRole::caption2).pointSizeF();
        const double smallest = DonutLabelFit::minimumSize(natural);
        const std::vector<SpendingDonutView*> donuts = popover.page().donuts();
        ASSERT_EQ(donuts.size(), 2u);
        int figures = 0;
        for (const SpendingDonutView* donut : donuts) {
            for (const DonutSideLabel* side : donut->sideLabels()) {
                SCOPED_TRACE(side->id());
                EXPECT_LE(side->fontSize(), natural);
                EXPECT_GE(side->fontSize(), smallest);
                // True only when the side has shrunk exactly to the floor; only then may a name be
                // cut or a figure wrap.
                const bool atMinimum = side->fontSize() == smallest;
                for (const StyledLabel* label : side->findChildren<StyledLabel*>()) {
                    SCOPED_TRACE(label->text().toStdString());
                    // Every label of a side shares the side's font size.
                    EXPECT_EQ(label->font().pointSizeF(), side->fontSize());
                    const QRect placed(label->mapTo(&donut->ringArea(), QPoint(0, 0)), label->size());
                    EXPECT_GE(placed.left(), kDefaultPadding);
                    EXPECT_LE(placed.right() + 1, donut->ringArea().width() - kDefaultPadding);
                    if (label->objectName() == QStringLiteral("name")) {
                        // The name is cut only once the font is as small as it may get.
                        EXPECT_TRUE(label->shownText() == label->text() || atMinimum);
                        EXPECT_TRUE(drawsWhole(*label));
                        continue;
                    }
                    // A figure is never cut: it shows on one line, or, in the smallest font only,
                    // wraps at its spaces onto the lines its height holds.
                    ++figures;
                    EXPECT_EQ(label->shownText(), label->text());
                    const QFontMetrics metrics = label->fontMetrics();
                    const int width = label->contentsRect().width();
                    // Only a figure wider than its content width takes the wrapping path; a
                    // narrower one passed the checks above.
                    if (metrics.horizontalAdvance(label->text()) > width) {
                        EXPECT_TRUE(atMinimum);
                        EXPECT_EQ(label->lines(), StyledLabel::Lines::wrap);
                        EXPECT_LE(label->heightForWidth(label->width()), label->height());
                        // Every word fits the width, so wrapping at spaces never breaks a word.
                        for (const QString& word : label->text().split(QLatin1Char(' '))) {
                            EXPECT_LE(metrics.horizontalAdvance(word), width) << word.toStdString();
                        }
                    }
                }
            }
        }
        // More than eight figures were checked, so the loops cannot pass by finding no labels.
        EXPECT_GT(figures, 8);
    }
}

// Whether a rectangle drawn by `widget` lies inside the ring's hole and inside the spend-limit arcs
// that run along its edge.
::testing::AssertionResult insideHole(const SpendingDonutView& donut, const QWidget& widget, QRectF drawn) {
    const DonutAreaGeometry area = donut.areaGeometry();
    // Without limit arcs the limit is the ring's inner radius.
    double radius = area.innerRadius;
    const auto* arcs = donut.ringArea().findChild<const LimitArcsView*>();
    if (arcs != nullptr && !LimitArcsView::arcs(arcs->content()).empty()) {
        // With arcs the limit moves to their inner edge: arc radius minus half the line width.
        radius = LimitArcsView::arcRadius(arcs->content()) - arcs->content().lineWidth / 2;
    }
    // drawn is in the widget's coordinates; it is moved into ring-area coordinates so it can be
    // compared with the centre.
    drawn.translate(widget.mapTo(&donut.ringArea(), QPoint(0, 0)));
    // A rectangle lies inside a circle exactly when all four corners do, since both shapes are
    // convex.
    for (const QPointF corner : {drawn.topLeft(), drawn.topRight(), drawn.bottomLeft(), drawn.bottomRight()}) {
        const double distance = std::hypot(corner.x() - area.centerX, corner.y() - area.centerY);
        if (distance > radius) {
            return ::testing::AssertionFailure() << "a corner lies " << distance << " from the centre, past "
                                                 << radius << " (hole " << area.innerRadius << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The centre's amount shows whole and every text of the centre lies inside the hole.
void expectCentreInsideHole(const SpendingDonutView& donut) {
    const QWidget& centre = donut.centreBlock();
    const auto* hero = centre.findChild<const HeroAmount*>();
    ASSERT_NE(hero, nullptr);
    const HeroAmount::Layout amount = hero->layout(QSizeF(hero->size()));
    QString shown;
    for (const HeroAmount::Piece& piece : amount.pieces) {
        shown += piece.text;
    }
    // No ellipsis in the amount, and the layout reports it as whole.
    EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(amount.whole) << shown.toStdString();
    EXPECT_TRUE(insideHole(donut, *hero, amount.drawnRect())) << shown.toStdString();
    for (const StyledLabel* label : centre.findChildren<StyledLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_TRUE(drawsWhole(*label));
        // drawnLines gives the rectangle of each drawn line, so wrapped text is checked line by
        // line.
        for (const QRectF& line : label->drawnLines()) {
            EXPECT_TRUE(insideHole(donut, *label, line));
        }
    }
}

TEST(ServiceListView, TheDonutCentreShowsItsAmountWholeInsideTheHoleWithTheDesktopsFont) {
    for (const std::optional<double> points : {std::optional<double>(), std::optional<double>(13)}) {
        SCOPED_TRACE(points ? "13pt" : "default font");
        const testing::DesktopFont desktop(points);
        Popover popover(demoAccount());
        popover.open();
        const std::vector<SpendingDonutView*> donuts = popover.page().donuts();
        ASSERT_EQ(donuts.size(), 2u);
        for (SpendingDonutView* donut : donuts) {
            SCOPED_TRACE(donut->values().inputs().currencyRing.currency);
            // The default font fits as it is: the centre keeps its natural sizes there.
            if (!points) {
                // Compared exactly: at the default font the centre is not scaled at all.
                EXPECT_EQ(donut->centreScale(), 1.0);
            }
            expectCentreInsideHole(*donut);
            // The pointer resting on each slice in turn shows that slice's centre.
            const DonutAreaGeometry area = donut->areaGeometry();
            // Points are placed at the middle of the band, between the inner and outer radii.
            const double band = (area.innerRadius + area.outerRadius) / 2;
            int hovered = 0;
            // 24 samples, 15 degrees apart, all around the ring.
            for (int degrees = 0; degrees < 360; degrees += 15) {
                // Radians; widget y grows downward, so growing angles run clockwise on screen.
                const double angle = degrees * M_PI / 180;
                const QPoint point(static_cast<int>(area.centerX + band * std::cos(angle)),
                                   static_cast<int>(area.centerY + band * std::sin(angle)));
                QMouseEvent move(QEvent::MouseMove, point, donut->ringArea().mapToGlobal(point), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&donut->ringArea(), &move);
                // Samples that land where no slice is hovered are skipped.
                if (!donut->hover().ring) {
                    continue;
                }
                ++hovered;
                SCOPED_TRACE(*donut->hover().ring);
                expectCentreInsideHole(*donut);
                // Keeps an image of that one slice hovered, in both looks.
                if (*donut->hover().ring == "subscription:github-copilot") {
                    keepInBothLooks(popover, QStringLiteral("ServiceListView-demo-donuts-copilot-hovered-") +
                                                 (points ? QStringLiteral("13pt") : QStringLiteral("default-font")));
                }
            }
            // At least one sample landed on a slice, so the hover checks ran.
            EXPECT_GT(hovered, 0);
            // A leave event clears the hover before the next ring is sampled.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&donut->ringArea(), &leave);
        }
    }
}

TEST(ServiceListView, TwoRingsFillThePopoverExactlyWhateverTheHeaderAndFooterShow) {
    for (const std::optional<double> points : {std::optional<double>(), std::optional<double>(13)}) {
        SCOPED_TRACE(points ? "13pt" : "default font");
        const testing::DesktopFont desktop(points);
        Popover popover(demoAccount());
        popover.open();
        // The footer gains a line and loses it again without the page being rebuilt.
        for (const std::optional<std::string>& error :
             {std::optional<std::string>(), std::optional<std::string>("Couldn't reach the service."),
              std::optional<std::string>()}) {
            SCOPED_TRACE(error.value_or("no error"));
            // Setting the last error changes the footer's text without the page being rebuilt.
            popover.state->setLastError(error);
            // The footer's new size, the popover's new height, the page laid out at it.
            for (int turn = 0; turn < 3; ++turn) {
                QApplication::processEvents();
            }
            // In donut mode the page's body is a QScrollArea.
            const auto* scroll = qobject_cast<const QScrollArea*>(popover.page().body());
            ASSERT_NE(scroll, nullptr);
            // The root's actual height matches the height it reports.
            EXPECT_EQ(popover.root->height(), popover.root->popoverHeight());
            // The donuts show whole: nothing to scroll, no scroll bar, and no space stretched in.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            // The viewport is exactly as tall as the content's size hint: nothing overflows and
            // nothing is stretched.
            EXPECT_EQ(scroll->viewport()->height(), scroll->widget()->sizeHint().height());
            // The content spans the full width of the popover.
            EXPECT_EQ(scroll->widget()->width(), popover.root->width());
        }
    }
}

TEST(ServiceListView, TheSummaryStripScrollsSidewaysUnderAPlainWheel) {
    Popover popover(demoAccount());
    popover.open();
    popover.page().footer().listToggle().click();
    auto* content = qobject_cast<ServiceListContent*>(popover.page().body());
    ASSERT_NE(content, nullptr);
    // summaryStrip() gives a const reference; the cast lets the test scroll the strip.
    auto& strip = const_cast<SummaryStripView&>(content->summaryStrip());
    // The strip is exactly as wide as the popover.
    EXPECT_EQ(strip.width(), PopoverRootView::kWidth);
    // Dollars and euros do not fit in one popover's width: the rest lies past its edge.
    QScrollBar* bar = strip.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);
    const QPointF inside(strip.width() / 2.0, strip.height() / 2.0);
    // One notch down: a vertical delta of -120 and no horizontal delta, which the strip turns into
    // sideways scrolling.
    QWheelEvent wheel(inside, strip.mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the viewport, which receives wheel events for a scroll area.
    QApplication::sendEvent(strip.viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    // Scrolled to its end, the last entry keeps the page's inset from the edge.
    bar->setValue(bar->maximum());
    const QList<StyledLabel*> labels = strip.widget()->findChildren<StyledLabel*>();
    ASSERT_FALSE(labels.empty());
    const StyledLabel* last = labels.back();
    // Mapping x = width gives the point just past the label's last pixel.
    const int lastRight = last->mapTo(strip.viewport(), QPoint(last->width(), 0)).x();
    EXPECT_LE(lastRight, strip.viewport()->width() - kDefaultPadding);
    // Every label in the strip, not only the last, shows whole.
    for (const StyledLabel* label : labels) {
        EXPECT_TRUE(drawsWhole(*label));
    }
}

}  // namespace
}  // namespace outlayer
