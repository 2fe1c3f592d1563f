// The detail page against the stand-in service, whose answers are held at gates.
#include "Outlayer/detail/ServiceDetailView.h"

#include "Outlayer/app/AppStateTestSupport.h"
#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/detail/DetailText.h"
#include "Outlayer/detail/GroupBlockView.h"
#include "Outlayer/detail/ServiceBreakdownSection.h"
#include "Outlayer/popover/PopoverRootView.h"
#include "Outlayer/widgets/ArcGauge.h"
#include "Outlayer/widgets/FullMessageReveal.h"
#include "OutlayerKit/dashboard/ServiceItems.h"

#include "WidgetRendering.h"
#include "standin/DemoStandin.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include "Outlayer/widgets/SymbolButton.h"

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace outlayer {
namespace {

using namespace test;

// The scoped summary route that the tests hold at gates and count.
const std::string kSummaryRoute = "GET /dashboard/summary";

// Emits `fired` when the test lets a stand-in card refresh end.
class Latch final : public QObject {
    Q_OBJECT

public:
    void release() { emit fired(); }

signals:
    void fired();
};

// The demo account with openai's lines replaced: priced rows of 30 and 10, a zero-amount row with
// usage, and a -5 credit. A cursor subscription card is added.
standin::AccountData detailAccount() {
    standin::AccountData account = demoAccount();
    account.primaryCurrency = "USD";
    standin::ProviderCard& openai = account.providers.at(0);
    openai.lines = {
        {"gpt-4o", "GPT-4o", 30, "USD", "ai_usage", std::nullopt},
        {"gpt-4o-mini", "GPT-4o mini", 10, "USD", "ai_usage", std::nullopt},
        {.model = "embed", .displayName = "Embeddings", .amount = 0, .currency = "USD", .surface = "ai_usage",
         .group = std::nullopt, .usageDisplay = "1.2M tokens"},
        {.model = "promo", .displayName = "Promotional credit", .amount = -5, .currency = "USD",
         .surface = std::nullopt, .group = std::nullopt, .displayValue = "$5.00 off"},
    };
    // A balance of 100 at 2 a day gives the "50 days left" that the first test expects.
    openai.burnPerDay = {{"USD", 2}};
    openai.previousMonth = {{"USD", 50}};
    openai.balance = standin::Balance{.amount = 100, .currency = "USD", .asOfUTC = std::nullopt};
    account.providers.push_back(standin::ProviderCard{
        .providerID = "cursor",
        .displayName = "Cursor",
        .lines = {{"pro", "Pro plan", 20, "USD", "subscription", std::nullopt}},
        .kind = "subscription",
    });
    return account;
}

class ServiceDetailViewTest : public ::testing::Test {
protected:
    // Each test starts with stored secrets and a state that has already synced once.
    explicit ServiceDetailViewTest(standin::AccountData account = detailAccount()) : harness(std::move(account)) {
        harness.storeSecrets();
        state = harness.makeState();
        await(state->syncDisplay());
    }

    // Deferred deletions are then delivered, so widgets scheduled with deleteLater are gone before
    // the state is destroyed.
    ~ServiceDetailViewTest() override {
        // Work still on the pool finishes before the state goes.
        BackgroundWork::drain(std::chrono::seconds(10));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds items the way the dashboard does and returns the first one with the provider id. A
    // miss fails the test and returns a default item.
    ServiceItem item(const std::string& providerID) const {
        const DashboardSnapshot& snapshot = state->snapshot();
        for (ServiceItem& candidate : ServiceItems::build(snapshot.providers, snapshot.breakdown, snapshot.primaryCurrency())) {
            if (candidate.providerID == providerID) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no item " << providerID;
        return {};
    }

    // Each page reads time from the harness clock and starts at 440 by 900.
    std::unique_ptr<ServiceDetailView> page(const std::string& providerID) {
        auto view = std::make_unique<ServiceDetailView>(item(providerID), *state, "All services");
        view->setClock([this] { return harness.clock; });
        view->resize(440, 900);
        return view;
    }

    // Unlike a once-only fault, this holds every summary request until the gate opens.
    std::shared_ptr<standin::RequestGate> holdSummaries() {
        auto gate = std::make_shared<standin::RequestGate>();
        harness.service->setFault(kSummaryRoute, standin::Fault::heldBy(gate));
        return gate;
    }

    Harness harness;
    std::unique_ptr<AppState> state;
};

TEST_F(ServiceDetailViewTest, AProviderPageShowsTheSpinnerUntilItsScopedLoadEndsThenTheScopedFigures) {
    const auto gate = holdSummaries();
    harness.service->clearRequests();
    auto view = page("openai");
    view->show();

    // The scoped load has reached the held route, so the page is mid-load.
    ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));
    EXPECT_TRUE(view->isLoading());
    EXPECT_NE(view->mtdSpinner(), nullptr);
    EXPECT_EQ(view->forecastCard(), nullptr);
    EXPECT_EQ(view->runwayCard(), nullptr);
    // The query names the provider with an empty instance key.
    EXPECT_EQ(harness.service->lastRequest(kSummaryRoute).query, "provider=openai&instance_key=");

    gate->open();
    ASSERT_TRUE(testing::waitUntil([&] { return !view->isLoading(); }));
    ASSERT_TRUE(view->scopedSummary());
    // With an empty instance key the route key has two parts, unlike aws's "provider:aws:prod".
    EXPECT_EQ(view->displayedKey(), "provider:openai");
    EXPECT_EQ(view->mtdSpinner(), nullptr);
    EXPECT_NE(view->forecastCard(), nullptr);
    EXPECT_NE(view->runwayCard(), nullptr);
    ASSERT_EQ(view->values().mtdRows.size(), 1u);
    EXPECT_DOUBLE_EQ(view->values().mtdRows.at(0).amount, view->scopedSummary()->mtd.at("USD"));
    // A balance of 100 at 2 a day.
    EXPECT_EQ(view->values().runwayTexts.value, "50 days left");
    ASSERT_NE(view->refreshButton(), nullptr);
    EXPECT_EQ(view->refreshButton()->help(), "Refresh OpenAI");
}

TEST_F(ServiceDetailViewTest, ASubscriptionPageHasNoRefreshButtonNoCardsAndLoadsNothing) {
    // Summaries are held, so any request from the subscription page would still appear in the
    // count.
    holdSummaries();
    harness.service->clearRequests();
    auto view = page("cursor");
    view->show();
    // Gives the page a chance to send any load it would start.
    QCoreApplication::processEvents();

    EXPECT_EQ(harness.requestCount(kSummaryRoute), 0u);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->displayedKey(), "subscription:cursor");
    EXPECT_EQ(view->refreshButton(), nullptr);
    EXPECT_EQ(view->mtdSpinner(), nullptr);
    EXPECT_EQ(view->forecastCard(), nullptr);
    EXPECT_EQ(view->runwayCard(), nullptr);
    ASSERT_NE(view->breakdownSection(), nullptr);
    EXPECT_TRUE(view->breakdownSection()->values().inputs().isSubscription);
    EXPECT_FALSE(view->breakdownSection()->values().inputs().operational);
    // The amount is the subscription's total of 20.
    EXPECT_DOUBLE_EQ(view->values().mtdRows.at(0).amount, 20);
}

TEST_F(ServiceDetailViewTest, LeavingThePageMidLoadLeavesEveryStateAsItWas) {
    // Runs hidden, then destroyed. Each pass holds summaries at a new gate and clears the faults
    // at its end, so no gate carries over.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "page destroyed" : "page hidden");
        const auto gate = holdSummaries();
        const DashboardSnapshot before = state->snapshot();
        auto view = page("openai");
        view->show();
        ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));
        if (destroyed) {
            view.reset();
        } else {
            view->hide();
        }
        gate->open();
        // Drains the pool so the cancelled load has fully ended before anything is checked.
        ASSERT_TRUE(BackgroundWork::drain(std::chrono::seconds(10)));
        QCoreApplication::processEvents();

        EXPECT_EQ(state->snapshot(), before);
        EXPECT_FALSE(state->lastError());
        // A dropped load must neither report an error nor record a providerSummary report.
        EXPECT_EQ(harness.reportsUnder("providerSummary"), 0u);
        if (view) {
            EXPECT_FALSE(view->scopedSummary()) << "a cancelled load's answer is dropped";
            EXPECT_TRUE(view->isLoading()) << "a cancelled run touches nothing; the next run resets the state";
        }
        harness.service->clearFaults();
    }
}

TEST_F(ServiceDetailViewTest, ARefreshReloadsTheScopedSummaryOnlyWhileThePageStillShowsTheSameService) {
    enum class Then { stay, showAnother, destroy };
    for (const Then then : {Then::stay, Then::showAnother, Then::destroy}) {
        SCOPED_TRACE(static_cast<int>(then));
        auto view = page("openai");
        view->show();
        ASSERT_TRUE(testing::waitUntil([&] { return !view->isLoading(); }));
        Latch latch;
        int refreshes = 0;
        // Replaces the card refresh with one that counts its calls and then suspends on the latch,
        // so the test decides when the refresh ends.
        view->setCardRefresh([&latch, &refreshes](ServiceItem refreshed) -> QCoro::Task<> {
            EXPECT_EQ(refreshed.providerID, "openai");
            ++refreshes;
            co_await qCoro(&latch, &Latch::fired);
        });
        harness.service->clearRequests();
        view->refreshAndReload();
        // The replacement runs up to its first suspension inside refreshAndReload, so the count is
        // already 1.
        ASSERT_EQ(refreshes, 1);

        std::optional<MtdSummary> otherSummary;
        if (then == Then::showAnother) {
            view->setItem(item("aws"));
            ASSERT_TRUE(testing::waitUntil([&] { return !view->isLoading(); }));
            otherSummary = view->scopedSummary();
            // Clears the aws page's own load, so only a reload made after the refresh would be
            // counted.
            harness.service->clearRequests();
        } else if (then == Then::destroy) {
            view.reset();
        }
        latch.release();
        QCoreApplication::processEvents();
        if (then == Then::stay) {
            // Staying on the page leads to exactly one scoped summary reload once the refresh
            // ends.
            ASSERT_TRUE(testing::waitUntil([&] { return harness.requestCount(kSummaryRoute) == 1; }));
            ASSERT_TRUE(BackgroundWork::drain(std::chrono::seconds(10)));
            QCoreApplication::processEvents();
            EXPECT_FALSE(view->isLoading()) << "a card refresh never shows the spinner";
            EXPECT_TRUE(view->scopedSummary());
        } else {
            ASSERT_TRUE(BackgroundWork::drain(std::chrono::seconds(10)));
            QCoreApplication::processEvents();
            EXPECT_EQ(harness.requestCount(kSummaryRoute), 0u) << "no reload for a page that shows something else";
        }
        if (then == Then::showAnother) {
            EXPECT_EQ(view->displayedKey(), "provider:aws:prod");
            EXPECT_EQ(view->scopedSummary(), otherSummary);
        }
    }
}

TEST_F(ServiceDetailViewTest, TheRefreshButtonSpinsWhileAnyRefreshRunsAndWaitsForAReadyState) {
    auto view = page("openai");
    view->show();
    ASSERT_TRUE(testing::waitUntil([&] { return !view->isLoading(); }));
    ASSERT_NE(view->refreshButton(), nullptr);
    EXPECT_TRUE(view->refreshButton()->isEnabled());
    EXPECT_FALSE(view->refreshButton()->isBusy());

    // While a refresh runs, the button is busy and disabled, and the figures stay.
    state->setIsRefreshing(true);
    ASSERT_NE(view->refreshButton(), nullptr);
    EXPECT_TRUE(view->refreshButton()->isBusy());
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_NE(view->forecastCard(), nullptr) << "the figures stay while a refresh runs";

    state->setIsRefreshing(false);
    // A state that needs an API key disables the button without spinning it.
    state->setConfigState(ConfigState::needsAPIKey());
    ASSERT_NE(view->refreshButton(), nullptr);
    EXPECT_FALSE(view->refreshButton()->isBusy());
    EXPECT_FALSE(view->refreshButton()->isEnabled());
}

TEST_F(ServiceDetailViewTest, ThePopoversServiceRoutesOpenThePageOfTheirServiceAndItsBackButtonPopsTheRoute) {
    // Service routes are resolved through ServiceDetailView::destination.
    PopoverRootView root(*state, [] {});
    root.setDestination(PopoverRoute::Kind::service, &ServiceDetailView::destination);
    // The path holds two routes: the other page for USD, then the aws service.
    root.path().append(PopoverRoute::other("USD"));
    root.path().append(PopoverRoute::service("provider:aws:prod"));
    auto* detail = qobject_cast<ServiceDetailView*>(root.currentPage());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->item().routeKey(), "provider:aws:prod");
    // The back label comes from the route beneath the service route.
    EXPECT_EQ(detail->backLabel(), "Other");
    emit detail->dismissRequested();
    // Dismissing pops the service route and leaves the other route.
    EXPECT_EQ(root.path().routes().size(), 1u);

    // An unknown service key and a route of another kind both give no page.
    EXPECT_EQ(ServiceDetailView::destination(PopoverRoute::service("provider:gone"), root), nullptr);
    EXPECT_EQ(ServiceDetailView::destination(PopoverRoute::other("provider:aws:prod"), root), nullptr);
}

TEST_F(ServiceDetailViewTest, TheGraphPreferencePersistsAndDecidesWhichCardsShow) {
    auto view = page("openai");
    view->show();
    ASSERT_TRUE(testing::waitUntil([&] { return !view->isLoading(); }));
    ASSERT_NE(view->breakdownSection(), nullptr);
    EXPECT_FALSE(view->values().isGraphMode);
    SymbolButton* toggle = view->breakdownSection()->toggleButton();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->help(), "Show the breakdown graph");

    // Keeps a light picture of the list mode for inspection.
    const QImage list = testing::render(*view, {440, 900}, testing::Look::light);
    testing::keepPng(list, QStringLiteral("ServiceDetailView-list-light"));

    toggle->click();
    // Delivers pending deferred deletions before the widget checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view->values().isGraphMode);
    EXPECT_EQ(view->forecastCard(), nullptr);
    EXPECT_EQ(view->runwayCard(), nullptr);
    ASSERT_NE(view->breakdownSection(), nullptr);
    EXPECT_NE(view->breakdownSection()->findChild<ArcGauge*>(), nullptr);
    for (const testing::Look look : {testing::Look::light, testing::Look::dark}) {
        const QImage graph = testing::render(*view, {440, 700}, look);
        testing::keepPng(graph, QStringLiteral("ServiceDetailView-graph-%1").arg(QLatin1String(testing::lookName(look))));
    }

    // Read back from the settings file by a store of its own.
    SettingsFile reread(harness.folder.path() / "settings.json");
    EXPECT_TRUE(reread.boolean(ServiceDetailView::showGraphKey));
    // A new page reads the stored preference when it is built, so it opens in graph mode.
    auto another = page("openai");
    EXPECT_TRUE(another->values().isGraphMode);

    view->breakdownSection()->toggleButton()->click();
    // Toggling back writes false to the file.
    EXPECT_FALSE(SettingsFile(harness.folder.path() / "settings.json").boolean(ServiceDetailView::showGraphKey));
}

// The stand-in's demo account, whose cloud provider has a credit row explained behind a "?".
class DemoAccountDetailTest : public ServiceDetailViewTest {
protected:
    // Built from the demo data with the test API key and the current time.
    DemoAccountDetailTest()
        : ServiceDetailViewTest(standin::demoAccountData(kAPIKey, std::chrono::system_clock::now())) {}
};

TEST_F(DemoAccountDetailTest, ACreditRowsExplanationOpenedAtTheScreensRightEdgeStaysOnTheScreen) {
    auto view = page("aws");
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The page stands against the screen's right edge, as the popup does under a tray item there.
    view->resize(440, std::min(900, available.height()));
    // Puts the page's right edge on the available area's right edge.
    view->move(available.right() + 1 - view->width(), available.top());
    view->show();
    ASSERT_TRUE(testing::waitUntil([&] { return !view->isLoading(); }));
    QApplication::processEvents();
    GroupBlockView* block = nullptr;
    // Keeps the last block found that has the activate-credits badge.
    for (GroupBlockView* candidate : view->findChildren<GroupBlockView*>()) {
        if (candidate->badge("activate-credits") != nullptr) {
            block = candidate;
        }
    }
    ASSERT_NE(block, nullptr);
    DetailText* badge = block->badge("activate-credits");
    // The badge sits at the page's right end.
    ASSERT_GT(badge->mapToGlobal(QPoint(0, 0)).x() + FullMessageReveal::kWidth, available.right());

    // The click opens the reveal. Its popover must lie inside the available area even though there
    // is no room to the right of the badge.
    QTest::mouseClick(badge, Qt::LeftButton);
    const auto* reveal = badge->findChild<FullMessageReveal*>();
    ASSERT_NE(reveal, nullptr);
    QWidget* popover = reveal->popover();
    ASSERT_NE(popover, nullptr);
    const QRect placed = popover->frameGeometry();
    EXPECT_TRUE(available.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                            << placed.height();
    auto* text = popover->findChild<DetailText*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Promotional credits applied this month"));
    for (const testing::Look look : {testing::Look::light, testing::Look::dark}) {
        // Keeps pictures of the page and popover on the screen in both looks.
        testing::keepPng(testing::screenPicture({view.get(), popover}, available, look),
                         QStringLiteral("ServiceDetailView-credit-reveal-screen-%1").arg(QLatin1String(testing::lookName(look))));
    }
}

}  // namespace
}  // namespace outlayer

#include "ServiceDetailViewTests.moc"
