#include "Outlayer/popover/OtherDonutView.h"
#include "Outlayer/popover/PopoverRootView.h"
#include "Outlayer/popover/ServiceListContent.h"
#include "Outlayer/popover/ServiceListFooter.h"
#include "Outlayer/popover/ServiceRow.h"
#include "Outlayer/popover/ServiceListView.h"
#include "Outlayer/popover/SpendingDonutView.h"
#include "Outlayer/popover/ViewPreferences.h"
#include "Outlayer/popover/DonutSideLabel.h"
#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/BackButton.h"
#include "Outlayer/widgets/SymbolButton.h"

#include "Outlayer/app/AppStateTestSupport.h"

#include "QtTestSupport.h"
#include "WidgetRendering.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using testing::Look;

// Nine services that spend dollars, the three smallest folded into Other on the root ring, and one
// that spends euros.
standin::AccountData mixedAccount() {
    standin::AccountData account = test::demoAccount();
    account.primaryCurrency = "USD";
    account.providers.clear();
    const double amounts[] = {300, 200, 150, 100, 80, 60, 50, 1, 1};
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
    test::Harness harness{mixedAccount()};
    std::unique_ptr<AppState> state;
    std::unique_ptr<PopoverRootView> root;
    std::vector<std::string> refreshed;

    Popover() {
        harness.storeSecrets();
        state = harness.makeState();
        state->recomputeConfigState();
        root = std::make_unique<PopoverRootView>(*state, [] {});
        root->setServiceListPage([this](PopoverRootView& popover) {
            return std::make_unique<ServiceListView>(
                popover, ServiceListView::Actions{[this](const ServiceItem& item) { refreshed.push_back(item.routeKey()); },
                                                  [] {}});
        });
    }

    ServiceListView& page() const { return *qobject_cast<ServiceListView*>(root->rootPage()); }

    // Opening the popup: the page appears and loads the dashboard.
    void open() {
        root->move(3000, 3000);
        root->show();
        ASSERT_TRUE(testing::waitUntil([&] { return state->snapshot().providers.size() == 10; }));
        QApplication::processEvents();
    }

    SettingsDefaults& defaults() const { return *harness.settings->defaults(); }
};

TEST(ServiceListView, OpeningLoadsTheDashboardWithOneRingPerCurrency) {
    Popover popover;
    ASSERT_TRUE(popover.state->snapshot().providers.empty());
    popover.open();
    ServiceListView& page = popover.page();
    const std::vector<SpendingDonutView*> donuts = page.donuts();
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
    const Segment* other = usd->values().segment("__other__");
    ASSERT_NE(other, nullptr);
    const DonutAreaGeometry area = usd->areaGeometry();
    const QPointF point = Angles::pointOnCircle({area.centerX, area.centerY}, (area.outerRadius + area.innerRadius) / 2,
                                                (other->startDegrees + other->endDegrees) / 2);
    QMouseEvent click(QEvent::MouseButtonRelease, point, usd->ringArea().mapToGlobal(point), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&usd->ringArea(), &click);
    ASSERT_EQ(popover.root->path().routes(), std::vector<PopoverRoute>{PopoverRoute::other("USD")});

    auto* all = qobject_cast<OtherDonutView*>(popover.root->currentPage());
    ASSERT_NE(all, nullptr);
    // The all-services page reports nothing: the popover is at its floor.
    EXPECT_EQ(popover.root->popoverHeight(), 420);
    ASSERT_NE(all->donut(), nullptr);
    EXPECT_EQ(all->donut()->values().segments().size(), 3u);
    EXPECT_EQ(all->totalText(), QStringLiteral("$52.00"));
    // 52 of 942.
    EXPECT_EQ(all->shareText(), QStringLiteral("\u00B7 6% of monthly USD"));

    // A member opens its page on top, whose way back is "Other".
    const ServiceItem first = all->donut()->values().groups().front().members.front();
    QMouseEvent labelClick(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
    QApplication::sendEvent(all->donut()->sideLabel(first.routeKey()), &labelClick);
    ASSERT_EQ(popover.root->path().routes().size(), 2u);
    EXPECT_EQ(popover.root->path().routes()[1], PopoverRoute::service(first.routeKey()));
    QWidget* detail = popover.root->currentPage();
    ASSERT_NE(detail, nullptr);
    const auto backs = detail->findChildren<BackButton*>();
    ASSERT_EQ(backs.size(), 1);
    EXPECT_EQ(backs.front()->destination(), QStringLiteral("Other"));
}

TEST(ServiceListView, ListModeTogglesPersistInTheSettings) {
    Popover popover;
    popover.open();
    ServiceListView& page = popover.page();
    EXPECT_FALSE(page.showsList());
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
    EXPECT_FALSE(all->showsList());
    EXPECT_EQ(all->modeToggle().symbol(), "list.bullet");
    EXPECT_EQ(all->modeToggle().help(), QStringLiteral("Show the spending list"));
    all->modeToggle().click();
    EXPECT_TRUE(all->showsList());
    EXPECT_EQ(all->modeToggle().symbol(), "chart.pie");
    EXPECT_EQ(all->modeToggle().help(), QStringLiteral("Show the spending graph"));
    EXPECT_EQ(all->rows().size(), 3u);
    EXPECT_TRUE(ViewPreferences(popover.defaults()).otherShowList());
    EXPECT_TRUE(qobject_cast<OtherDonutView*>(page.otherPage("USD").get())->showsList());
}

TEST(ServiceListView, TheListKeptWhileTheDonutsShowComesBackWithTheLatestDashboard) {
    Popover popover;
    popover.open();
    ServiceListView& page = popover.page();
    page.footer().listToggle().click();
    const QPointer<ServiceListContent> list = qobject_cast<ServiceListContent*>(page.body());
    ASSERT_FALSE(list.isNull());
    ASSERT_EQ(list->rows().size(), 10u);
    ServiceRow* kept = list->rows().front();

    page.footer().listToggle().click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(list.isNull());
    EXPECT_TRUE(list->isHidden());
    // The euro service goes while the donuts show.
    DashboardSnapshot smaller = popover.state->snapshot();
    std::erase_if(smaller.providers, [](const ProviderInfo& card) { return card.id == "eu"; });
    std::erase_if(smaller.breakdown, [](const ProviderBreakdown& row) { return row.providerID == "eu"; });
    popover.state->setSnapshot(smaller);

    page.footer().listToggle().click();
    EXPECT_EQ(page.body(), list.data());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->rows().size(), 9u);
    EXPECT_EQ(list->rows().front(), kept);
    EXPECT_EQ(page.findChildren<ServiceListContent*>().size(), 1);
}

TEST(ServiceListView, OtherRoutesAreDroppedWhenTheSliceGoes) {
    Popover popover;
    popover.open();
    popover.root->path().setRoutes({PopoverRoute::other("USD"), PopoverRoute::service("provider:p7")});
    // The smallest services spend nothing more: six are left, and nothing folds any more.
    DashboardSnapshot grown = popover.state->snapshot();
    for (ProviderBreakdown& row : grown.breakdown) {
        if (row.providerID == "p6" || row.providerID == "p7" || row.providerID == "p8") {
            row.totals["USD"] = 0;
        }
    }
    popover.state->setSnapshot(grown);
    EXPECT_EQ(popover.root->path().routes(), std::vector<PopoverRoute>{PopoverRoute::service("provider:p7")});
}

TEST(OtherDonutView, ShareOfTheMonthTexts) {
    struct Case {
        const char* what;
        double total;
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
    EXPECT_EQ(OtherDonutView::membersTotal({}, "USD"), 0);
}

TEST(ServiceListView, RendersTheDonutListAndAllServicesPagesInBothLooks) {
    Popover popover;
    popover.open();
    const auto keep = [&](const QString& name, Look look) {
        popover.root->setPalette(testing::paletteFor(look));
        QApplication::processEvents();
        const QImage image = testing::render(*popover.root, popover.root->size(), look);
        testing::keepPng(image, name + QStringLiteral("-") + QString::fromLatin1(testing::lookName(look)));
    };
    for (const Look look : {Look::light, Look::dark}) {
        keep(QStringLiteral("ServiceListView-donuts"), look);
    }
    popover.page().footer().listToggle().click();
    for (const Look look : {Look::light, Look::dark}) {
        keep(QStringLiteral("ServiceListView-list"), look);
    }
    popover.root->path().append(PopoverRoute::other("USD"));
    for (const Look look : {Look::light, Look::dark}) {
        keep(QStringLiteral("OtherDonutView-donut"), look);
    }
    qobject_cast<OtherDonutView*>(popover.root->currentPage())->modeToggle().click();
    for (const Look look : {Look::light, Look::dark}) {
        keep(QStringLiteral("OtherDonutView-list"), look);
    }
}

}  // namespace
}  // namespace outlayer
