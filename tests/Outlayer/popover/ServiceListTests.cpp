/*
 * Drives the popover's service list widgets through a shared fixture state and checks what they
 * show and how they react. ListFixture loads one dashboard snapshot into an AppState and builds a
 * ServiceListContent over it. It also passes a PopoverPath that records the routes rows open and a
 * callback that records card refresh requests. Later snapshots are pushed into that same state,
 * and the tests expect the list to update, add or remove rows in place rather than rebuild them.
 * The footer tests reuse the state to check button enablement, busy state and status texts. The
 * last test checks that the refresh launchers call into a recording object.
 */
#include "Outlayer/popover/LaunchCardRefresh.h"
#include "Outlayer/popover/PopoverPath.h"
#include "Outlayer/popover/ServiceListContent.h"
#include "Outlayer/popover/ServiceListFooter.h"
#include "Outlayer/popover/ServiceRow.h"
#include "Outlayer/popover/SummaryStripView.h"
#include "Outlayer/widgets/RefreshCardMenuItem.h"
#include "Outlayer/widgets/SpendLimitBarView.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolButton.h"
#include "Outlayer/widgets/SymbolView.h"

#include "OutlayerKit/money/Formatters.h"

#include "PopoverFixtures.h"
#include "QtTestSupport.h"
#include "WidgetRendering.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using test::Harness;
using testing::Look;

// Uses the same fixed en-US locale that each amountText call below passes, so expected strings
// come from the formatter itself instead of being written by hand.
std::string money(double amount, const char* code) { return Formatters::money(amount, code, "en-US"); }

TEST(ServiceRow, AmountTextShowsTheBalanceOrEveryCurrencyPreferredFirst) {
    ServiceItem balanceOnly;
    balanceOnly.totals = {{"USD", 0}};
    ProviderBalance balance;
    balance.primaryDisplay = "$12.00";
    balanceOnly.balance = balance;

    ServiceItem twoCurrencies;
    twoCurrencies.totals = {{"EUR", 3}, {"USD", 4.5}};
    ServiceItem nothing;
    ServiceItem zeros;
    zeros.totals = {{"GBP", 0}, {"EUR", 0}};

    struct Case {
        const char* what;
        ServiceItem item;
        std::optional<std::string> preferred;
        std::string text;
    };
    // A balance wins over a zero total and gets the prefix shown. A preferred code moves to the
    // front. With no preference the codes come in code order: GBP is given before EUR, yet EUR is
    // expected first. An item with no totals shows zero USD even when EUR is preferred, and zero
    // totals are still listed.
    const std::vector<Case> cases{
        {"balance without spending", balanceOnly, "USD", "BAL $12.00"},
        {"two currencies, USD preferred", twoCurrencies, "USD", money(4.5, "USD") + " \xC2\xB7 " + money(3, "EUR")},
        {"two currencies, none preferred", twoCurrencies, std::nullopt, money(3, "EUR") + " \xC2\xB7 " + money(4.5, "USD")},
        {"nothing at all", nothing, "EUR", money(0, "USD")},
        {"only zero totals", zeros, std::nullopt, money(0, "EUR") + " \xC2\xB7 " + money(0, "GBP")},
    };
    for (const Case& c : cases) {
        // The case name is streamed so a failure says which case broke.
        EXPECT_EQ(ServiceRow::amountText(c.item, c.preferred, "en-US"), c.text) << c.what;
    }
}

// A state whose dashboard has providers and subscriptions in USD and EUR.
struct ListFixture {
    // Declared before state, so it is destroyed after the state it made, since members are
    // destroyed in reverse order.
    Harness harness;
    std::unique_ptr<AppState> state = harness.makeState();
    // Rows push their routes here when clicked; tests compare its routes() with the expected list.
    PopoverPath path;
    // Filled by the callback that content() hands to the list, one entry for each card refresh a
    // row's menu triggers.
    std::vector<ServiceItem> refreshed;

    ListFixture() {
        DashboardSnapshot snapshot;
        // The display name holds markup, so the tests can check that the row shows it as literal
        // text.
        ProviderInfo openai = test::provider("openai", "Open<b>AI</b>");
        // Only this provider has a spend limit, so only its row is expected to carry a limit bar.
        openai.spendLimit = SpendLimit{500, "USD", 80, 425, 85, SpendLevel::warning, {}};
        // The ampersand in this name is what the context menu test later expects to see doubled.
        ProviderInfo att = test::provider("att", "AT&T");
        ProviderInfo mistral = test::provider("mistral", "Mistral");
        // A failed status with an error gives this row the triangle health icon and a tooltip that
        // changes once it recovers.
        mistral.lastStatus = "failed";
        mistral.lastError = "The key was refused.";
        snapshot.providers = {openai, att, mistral};
        // Breakdown order is not display order. The expected rows put USD first by falling amount
        // (40, then 12), then EUR with the 15 subscription above the 9 provider.
        snapshot.breakdown = {test::breakdownOf(openai, {{"USD", 40}}), test::breakdownOf(att, {{"USD", 12}}),
                              test::breakdownOf(mistral, {{"EUR", 9}}), test::subscriptionOf("figma", "Figma", {{"EUR", 15}})};
        MtdSummary summary = test::summaryOf({{"USD", 52}, {"EUR", 24}});
        // A zero EUR forecast, which the summary strip is expected to leave out while the USD
        // forecast of 90 stays.
        summary.forecast = {{"USD", 90}, {"EUR", 0}};
        snapshot.summary = summary;
        Preferences preferences;
        // USD is preferred, so its group leads without a header and only EUR appears in
        // headerTitles.
        preferences.primaryCurrency = "USD";
        snapshot.preferences = preferences;
        state->setSnapshot(snapshot);
        // Ready, so the footer's refresh button starts enabled; a footer test later switches to an
        // unconfigured state to disable it.
        state->setConfigState(ConfigState::ready());
    }

    // Each call builds a fresh list bound to this fixture's state and path. The callback captures
    // this, so the fixture must outlive the list it returns.
    std::unique_ptr<ServiceListContent> content() {
        return std::make_unique<ServiceListContent>(*state, path, [this](const ServiceItem& item) { refreshed.push_back(item); });
    }
};

// Route keys of the rows in display order, so row order can be compared as plain strings.
std::vector<std::string> keysOf(const std::vector<ServiceRow*>& rows) {
    std::vector<std::string> keys;
    for (const ServiceRow* row : rows) {
        keys.push_back(row->content().item.routeKey());
    }
    return keys;
}

TEST(ServiceListContent, RowsFollowTheDashboardWithAHeaderWhereTheCurrencyChanges) {
    ListFixture fixture;
    auto content = fixture.content();
    EXPECT_EQ(keysOf(content->rows()), (std::vector<std::string>{"provider:openai", "provider:att", "subscription:figma",
                                                                  "provider:mistral"}));
    // A single header, for the group where the currency changes from USD to EUR.
    EXPECT_EQ(content->headerTitles(), std::vector<QString>{QStringLiteral("EUR")});

    // Texts from the service are shown as they stand.
    const ServiceRow* openai = content->rows()[0];
    const auto labels = openai->findChildren<StyledLabel*>();
    // The first StyledLabel found under the row is taken to be its name label.
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Open<b>AI</b>"));
    // Plain text format means the markup in the name is drawn literally, not interpreted.
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);

    // The provider with a limit carries the bar; the others do not.
    EXPECT_NE(openai->findChild<SpendLimitBarView*>(), nullptr);
    // Index 1 is the second provider in the order checked above, which has no limit.
    EXPECT_EQ(content->rows()[1]->findChild<SpendLimitBarView*>(), nullptr);
    // Health: healthy green check, failed orange triangle, a subscription has none.
    EXPECT_EQ(openai->healthIcon().color(), NamedColor::green);
    EXPECT_EQ(content->rows()[3]->healthIcon().name(), "exclamationmark.triangle.fill");
    // The subscription's icon is given a clear colour instead of a health colour.
    EXPECT_EQ(content->rows()[2]->healthIcon().color(), NamedColor::clear);

    // One strip entry per figure, each label carrying its code with two currencies; no EUR forecast of 0.
    std::vector<std::string> labelsOfStrip;
    for (const SummaryStrip::Item& item : content->summaryStrip().items()) {
        labelsOfStrip.push_back(item.label);
    }
    // With two currencies each label carries its code. There is no entry for the EUR forecast of
    // 0, while USD gets both spent and forecast.
    EXPECT_EQ(labelsOfStrip, (std::vector<std::string>{"Spent USD", "Forecast USD", "Spent EUR"}));

    // A new dashboard rebuilds the rows.
    DashboardSnapshot smaller = fixture.state->snapshot();
    // The last breakdown entry is the subscription, so three provider rows remain.
    smaller.breakdown.pop_back();
    fixture.state->setSnapshot(smaller);
    // Checked straight after setSnapshot with no event loop run, so the list is expected to update
    // synchronously.
    EXPECT_EQ(content->rows().size(), 3u);
}

// Returns null when no row has the key; callers either assert on the result or hold it in a
// QPointer.
ServiceRow* rowFor(const ServiceListContent& content, const std::string& key) {
    for (ServiceRow* row : content.rows()) {
        if (row->content().item.routeKey() == key) {
            return row;
        }
    }
    return nullptr;
}

// Reads the label whose object name is amount, which the tests rely on holding the row's formatted
// total.
QString amountOf(const ServiceRow& row) { return row.findChild<StyledLabel*>(QStringLiteral("amount"))->text(); }

// Every widget under the list, the rows and headers with their parts.
QList<QWidget*> listWidgets(const ServiceListContent& content) {
    // Relies on there being at least one row. All rows share one parent, whose descendants make up
    // the whole list, headers included.
    return content.rows().front()->parentWidget()->findChildren<QWidget*>();
}

TEST(ServiceListContent, ADashboardThatShowsTheSameItemsRebuildsNothing) {
    ListFixture fixture;
    auto content = fixture.content();
    const std::vector<ServiceRow*> rows = content->rows();
    const QList<QWidget*> widgets = listWidgets(*content);

    // A reload stamps a new fetch time; the run issues change for a card the dashboard does not show.
    DashboardSnapshot reloaded = fixture.state->snapshot();
    // Only the fetch time changes, so the set of items shown stays the same.
    reloaded.fetchedAt = std::chrono::system_clock::now();
    fixture.state->setSnapshot(reloaded);
    // The issue's key matches no card in the dashboard, so no row's health should change.
    fixture.state->setRunIssues({{"gone:card", RunIssue(CardHealth::failed, "Gone.")}});
    // Flushes deferred deletes so any row or header dropped with deleteLater would be gone before
    // the comparison; equal lists then prove nothing was replaced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(content->rows(), rows);
    EXPECT_EQ(listWidgets(*content), widgets);
    EXPECT_EQ(content->headerTitles(), std::vector<QString>{QStringLiteral("EUR")});
    // The existing health tooltip is still set, so the unrelated run issue did not clear it.
    EXPECT_FALSE(content->rows()[0]->healthIcon().toolTip().isEmpty());
}

TEST(ServiceListContent, AChangedDashboardUpdatesRowsInPlaceAddsAndRemovesOnlyWhatChanged) {
    ListFixture fixture;
    auto content = fixture.content();
    content->resize(440, 400);
    content->show();
    // Shown and exposed so row positions and visibility after the layout pass can be checked
    // below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(content.get()));
    // QPointer goes null once the widget is deleted, which is how the removed row's deletion is
    // detected later.
    const QPointer<ServiceRow> openai = rowFor(*content, "provider:openai");
    const QPointer<ServiceRow> att = rowFor(*content, "provider:att");
    const QPointer<ServiceRow> mistral = rowFor(*content, "provider:mistral");
    const QPointer<ServiceRow> figma = rowFor(*content, "subscription:figma");
    // Saved before the change so the recovered row's new tooltip can be told apart from the failed
    // one.
    const QString mistralTip = mistral->healthIcon().toolTip();

    // OpenAI falls below AT&T and loses its limit, Mistral recovers and outspends Figma, AT&T goes,
    // a new EUR provider comes.
    DashboardSnapshot next = fixture.state->snapshot();
    // Index 0 is still the limited provider here, so this removes the only limit bar.
    next.providers[0].spendLimit.reset();
    next.providers[2].lastStatus = "success";
    next.providers[2].lastError.reset();
    ProviderInfo cohere = test::provider("cohere", "Cohere");
    // Erasing index 1 moves the failed provider to index 1; the new provider is appended after it
    // at index 2.
    next.providers.erase(next.providers.begin() + 1);
    next.providers.push_back(cohere);
    // New amounts: USD 5 for the first provider, EUR 30 for the recovered one, which now ranks
    // above the EUR 15 subscription, and EUR 2 for the new provider.
    next.breakdown = {test::breakdownOf(next.providers[0], {{"USD", 5}}), test::breakdownOf(next.providers[1], {{"EUR", 30}}),
                      test::subscriptionOf("figma", "Figma", {{"EUR", 15}}), test::breakdownOf(cohere, {{"EUR", 2}})};
    fixture.state->setSnapshot(next);

    EXPECT_EQ(keysOf(content->rows()), (std::vector<std::string>{"provider:openai", "provider:mistral", "subscription:figma",
                                                                  "provider:cohere"}));
    EXPECT_EQ(content->headerTitles(), std::vector<QString>{QStringLiteral("EUR")});
    // The rows that stay are the same widgets, showing the new figures and health.
    EXPECT_EQ(content->rows()[0], openai.data());
    EXPECT_EQ(content->rows()[1], mistral.data());
    EXPECT_EQ(content->rows()[2], figma.data());
    EXPECT_EQ(amountOf(*openai), QString::fromStdString(money(5, "USD")));
    EXPECT_EQ(openai->findChild<SpendLimitBarView*>(), nullptr);
    EXPECT_EQ(amountOf(*mistral), QString::fromStdString(money(30, "EUR")));
    // A recovered provider shows the same icon as the healthy one.
    EXPECT_EQ(mistral->healthIcon().name(), openai->healthIcon().name());
    EXPECT_EQ(mistral->healthIcon().color(), NamedColor::green);
    EXPECT_NE(mistral->healthIcon().toolTip(), mistralTip);
    // Its accessible name now describes the last update instead of the earlier error.
    EXPECT_TRUE(mistral->healthIcon().accessibleName().startsWith(QStringLiteral("Updated ")));

    // The gone service's row is hidden at once and deleted by the loop.
    ASSERT_FALSE(att.isNull());
    // The removed row is hidden at once but still exists until the event loop deletes it.
    EXPECT_TRUE(att->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(att.isNull());

    // Laid out in the new order, top to bottom; the new row is shown.
    QApplication::processEvents();
    // Starts below zero so a first row placed at y 0 still passes the strictly-greater check.
    int previousTop = -1;
    for (const ServiceRow* row : content->rows()) {
        EXPECT_TRUE(row->isVisible()) << row->content().item.routeKey();
        EXPECT_GT(row->y(), previousTop) << row->content().item.routeKey();
        previousTop = row->y();
    }

    // Back to the first dashboard: the limit bar returns under OpenAI.
    ListFixture first;
    fixture.state->setSnapshot(first.state->snapshot());
    EXPECT_EQ(keysOf(content->rows()), (std::vector<std::string>{"provider:openai", "provider:att", "subscription:figma",
                                                                  "provider:mistral"}));
    EXPECT_EQ(content->rows()[0], openai.data());
    // The same row widget gets a limit bar again once the limit comes back.
    EXPECT_NE(openai->findChild<SpendLimitBarView*>(), nullptr);
}

TEST(ServiceListContent, APressedRowIsNotLeftStale) {
    // The pointer is pressed on a row, the dashboard changes, the pointer is released where it was.
    struct Case {
        const char* what;
        std::function<void(DashboardSnapshot&)> change;
        std::optional<PopoverRoute> opened;
    };
    // In the first case the total of 13 keeps the second provider below the first one's 40, so the
    // row stays put and the release opens it. Removing the service or raising it to 90, above 40,
    // so it moves to the top, must open nothing.
    const std::vector<Case> cases{
        {"its amount changes in place", [](DashboardSnapshot& next) { next.breakdown[1].totals = {{"USD", 13}}; },
         PopoverRoute::service("provider:att")},
        {"its service goes away", [](DashboardSnapshot& next) {
             next.providers.erase(next.providers.begin() + 1);
             next.breakdown.erase(next.breakdown.begin() + 1);
         }, std::nullopt},
        {"it moves to another place", [](DashboardSnapshot& next) { next.breakdown[1].totals = {{"USD", 90}}; },
         std::nullopt},
    };
    for (const Case& c : cases) {
        ListFixture fixture;
        auto content = fixture.content();
        content->resize(440, 400);
        content->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(content.get()));
        ServiceRow* att = rowFor(*content, "provider:att");
        // The centre is mapped into the list's coordinates because press and release go to the
        // window, which routes them to whatever widget lies under the point.
        const QPoint point = att->mapTo(content.get(), att->rect().center());
        QTest::mousePress(content->windowHandle(), Qt::LeftButton, {}, point);
        // The press must have reached the row before the dashboard changes, or the cases prove
        // nothing.
        ASSERT_TRUE(att->isDown()) << c.what;

        DashboardSnapshot next = fixture.state->snapshot();
        c.change(next);
        fixture.state->setSnapshot(next);
        // Layout changes and deferred deletes both run before the release, so the release lands on
        // the final widgets.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseRelease(content->windowHandle(), Qt::LeftButton, {}, point);

        // An empty expectation means the release opened no route at all.
        const std::vector<PopoverRoute> expected = c.opened ? std::vector<PopoverRoute>{*c.opened} : std::vector<PopoverRoute>{};
        EXPECT_EQ(fixture.path.routes(), expected) << c.what;
        for (const ServiceRow* row : content->rows()) {
            // No row may stay pressed, including one that moved away from under the pointer.
            EXPECT_FALSE(row->isDown()) << c.what << " " << row->content().item.routeKey();
        }
    }
}

TEST(ServiceListContent, ARowOpensItsServiceAndOnlyProvidersOfferACardRefresh) {
    ListFixture fixture;
    auto content = fixture.content();
    content->resize(440, 400);
    // The second row, the provider whose name contains an ampersand.
    ServiceRow* att = content->rows()[1];
    // Clicked without showing the list; the route is still expected to be pushed onto the path.
    QTest::mouseClick(att, Qt::LeftButton);
    ASSERT_EQ(fixture.path.routes().size(), 1u);
    EXPECT_EQ(fixture.path.routes()[0], PopoverRoute::service("provider:att"));

    // The subscription row at index 2 offers no menu.
    EXPECT_EQ(content->rows()[2]->makeContextMenu(), nullptr);

    std::unique_ptr<QMenu> menu = att->makeContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* refresh = menu->actions()[0];
    // The ampersand is doubled so Qt shows it literally instead of reading it as a mnemonic
    // marker.
    EXPECT_EQ(refresh->text(), QStringLiteral("Refresh AT&&T"));
    EXPECT_TRUE(refresh->isEnabled());
    // Triggering runs the fixture's refresh callback with the row's item.
    refresh->trigger();
    ASSERT_EQ(fixture.refreshed.size(), 1u);
    EXPECT_EQ(fixture.refreshed[0].routeKey(), "provider:att");

    // While a refresh runs the entry is disabled and chooses nothing.
    fixture.state->setIsRefreshing(true);
    std::unique_ptr<QMenu> busy = att->makeContextMenu();
    EXPECT_FALSE(busy->actions()[0]->isEnabled());
    busy->actions()[0]->trigger();
    EXPECT_EQ(fixture.refreshed.size(), 1u);
}

TEST(ServiceListContent, RendersInBothLooks) {
    for (const Look look : {Look::light, Look::dark}) {
        ListFixture fixture;
        auto content = fixture.content();
        // Rendered at a fixed size in each look, and the image is kept as a PNG named after the
        // look.
        const QImage image = testing::render(*content, QSize(440, 300), look);
        testing::keepPng(image, QStringLiteral("ServiceListContent-%1").arg(QString::fromLatin1(testing::lookName(look))));
        // The failed card's symbol is drawn in orange.
        const SymbolView& symbol = content->rows()[3]->healthIcon();
        // The symbol's box mapped into the list's coordinates, so the pixel search covers only
        // that icon.
        const QRectF box(symbol.mapTo(content.get(), QPoint(0, 0)), symbol.size());
        // Looks for the look's palette orange inside the box, within the tolerance passed here.
        EXPECT_TRUE(testing::anyPixel(image, NamedColors::color(NamedColor::orange, testing::paletteFor(look)), 6, box))
            << testing::lookName(look);
    }
}

// Counts calls to each footer action. The footer member is built after the base members, so it can
// use the same state.
struct FooterFixture : ListFixture {
    int toggled = 0;
    int settings = 0;
    int refreshes = 0;
    // The three actions are passed in this order: list toggle, settings, refresh.
    std::unique_ptr<ServiceListFooter> footer = std::make_unique<ServiceListFooter>(
        *state, ServiceListFooter::Actions{[this] { ++toggled; }, [this] { ++settings; }, [this] { ++refreshes; }});
};

TEST(ServiceListFooter, ButtonsFollowTheListModeTheServicesAndTheRefreshState) {
    FooterFixture fixture;
    ServiceListFooter& footer = *fixture.footer;
    // Without services the toggle is off.
    EXPECT_FALSE(footer.listToggle().isEnabled());
    footer.setHasItems(true);
    EXPECT_TRUE(footer.listToggle().isEnabled());
    // The symbol and help text name the view a click switches to, not the current one.
    EXPECT_EQ(footer.listToggle().symbol(), "list.bullet");
    EXPECT_EQ(footer.listToggle().help(), QStringLiteral("Show the spending list"));
    footer.setShowList(true);
    EXPECT_EQ(footer.listToggle().symbol(), "chart.pie");
    EXPECT_EQ(footer.listToggle().help(), QStringLiteral("Show the spending graph"));
    // The accessible name follows the help text.
    EXPECT_EQ(footer.listToggle().accessibleName(), footer.listToggle().help());

    QTest::mouseClick(&footer.listToggle(), Qt::LeftButton);
    QTest::mouseClick(&footer.settingsButton(), Qt::LeftButton);
    // Each click is expected to run exactly one action once.
    QTest::mouseClick(&footer.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.toggled, 1);
    EXPECT_EQ(fixture.settings, 1);
    EXPECT_EQ(fixture.refreshes, 1);

    fixture.state->setIsRefreshing(true);
    fixture.state->setCurrentRefreshStatus("Refreshing 2 of 3 cards…");
    EXPECT_TRUE(footer.refreshButton().isBusy());
    // While refreshing the button is busy and disabled, so the click below must not add a refresh.
    EXPECT_FALSE(footer.refreshButton().isEnabled());
    QTest::mouseClick(&footer.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.refreshes, 1);
    // The status line shows the state's current refresh status.
    EXPECT_EQ(footer.texts().statusLine, "Refreshing 2 of 3 cards…");

    fixture.state->setIsRefreshing(false);
    EXPECT_FALSE(footer.refreshButton().isBusy());
    EXPECT_TRUE(footer.refreshButton().isEnabled());
    // Not configured: no refresh.
    fixture.state->setConfigState(ConfigState::keychainUnavailable(KeychainFailureKind::lockedScreen));
    EXPECT_FALSE(footer.refreshButton().isEnabled());
}

TEST(ServiceListFooter, StatusTextsAreCutToOneLineAndAClickShowsThemWhole) {
    FooterFixture fixture;
    ServiceListFooter& footer = *fixture.footer;
    const std::string error = "Couldn't reach the service: the connection timed out after several attempts, so the "
                              "figures shown are the last saved ones. Check your network and try again.";
    fixture.state->setLastError(error);
    EXPECT_EQ(footer.texts().lastError, error);
    // The error is kept separate; the status line and stale notice are not replaced by it.
    EXPECT_EQ(footer.texts().statusLine, "Never refreshed");
    EXPECT_EQ(footer.texts().staleNotice, std::nullopt);
    footer.resize(440, footer.sizeHint().height());
    // At the screen's right edge, where the popup stands under a tray item at the panel's end.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect right() is inclusive, hence the +1, which puts the footer flush with the right edge of
    // the available area, a third of the way down.
    footer.move(available.right() + 1 - footer.width(), available.top() + available.height() / 3);
    footer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&footer));

    const auto labels = footer.statusColumn().findChildren<StyledLabel*>();
    const StyledLabel* errorLabel = nullptr;
    // text() holds the full string while shownText() is what is drawn; the match is on the full
    // text of a visible label.
    for (const StyledLabel* label : labels) {
        if (label->isVisible() && label->text() == QString::fromStdString(error)) {
            errorLabel = label;
        }
    }
    ASSERT_NE(errorLabel, nullptr);
    EXPECT_EQ(errorLabel->color(), NamedColor::orange);
    // The drawn text is shortened to fit one line.
    EXPECT_TRUE(errorLabel->shownText().endsWith(QChar(0x2026)));

    // A click on the status column opens a popup and sets the expanded key.
    QTest::mouseClick(&footer.statusColumn(), Qt::LeftButton);
    EXPECT_TRUE(footer.footerExpanded().key().has_value());
    bool shownWhole = false;
    // Searches the visible top-level popups for a wrapping label that draws the whole error.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Popup) {
            for (const StyledLabel* label : window->findChildren<StyledLabel*>()) {
                shownWhole = shownWhole || (label->shownText() == QString::fromStdString(error) &&
                                            label->lines() == StyledLabel::Lines::wrap);
            }
        }
    }
    EXPECT_TRUE(shownWhole);
    QWidget* popover = QApplication::activePopupWidget();
    ASSERT_NE(popover, nullptr);
    // The popup must stay inside the available area even though the footer sits at the screen's
    // edge.
    EXPECT_TRUE(available.contains(popover->frameGeometry()));
    for (const Look look : {Look::light, Look::dark}) {
        // Keeps pictures of the footer and popup against the screen area in each look.
        testing::keepPng(testing::screenPicture({&footer, popover}, available, look),
                         QStringLiteral("ServiceListFooter-reveal-screen-%1").arg(QString::fromLatin1(testing::lookName(look))));
    }
    // A second click closes the popup and clears the expanded key.
    QTest::mouseClick(&footer.statusColumn(), Qt::LeftButton);
    EXPECT_FALSE(footer.footerExpanded().key().has_value());

    for (const Look look : {Look::light, Look::dark}) {
        const QImage image = testing::render(footer, QSize(440, footer.sizeHint().height()), look);
        testing::keepPng(image, QStringLiteral("ServiceListFooter-%1").arg(QString::fromLatin1(testing::lookName(look))));
    }
}

// Stands in for the state object's refresh entry points.
class RecordingState final : public QObject {
public:
    // Every item passed to refreshCard, in call order.
    std::vector<ServiceItem> cards;
    int fullRefreshes = 0;

    // Both coroutines finish without suspending, so anything a launcher starts has already run by
    // the time the launcher returns.
    QCoro::Task<> refreshCard(ServiceItem item) {
        cards.push_back(std::move(item));
        co_return;
    }
    QCoro::Task<> refresh() {
        ++fullRefreshes;
        co_return;
    }
};

TEST(LaunchCardRefresh, StartsTheRefreshOfThatCardAndReturns) {
    RecordingState state;
    ServiceItem item;
    item.id = "aws:prod";
    item.displayName = "AWS";
    // Nothing is awaited here; the records below must already be present when the launchers
    // return.
    launchCardRefresh(item, state);
    launchRefresh(state);
    ASSERT_EQ(state.cards.size(), 1u);
    // The item must arrive equal to the one passed in.
    EXPECT_EQ(state.cards[0], item);
    EXPECT_EQ(state.fullRefreshes, 1);
}

}  // namespace
}  // namespace outlayer
