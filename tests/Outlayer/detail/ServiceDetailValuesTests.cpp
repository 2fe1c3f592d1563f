/*
 * Checks ServiceDetailValues::of, which derives what the detail page shows from a ServiceItem, the
 * dashboard snapshot and per-call Inputs (clock, loading and refreshing flags, scoped summary,
 * graph preference, client-lag cards). The cases cover matching the item to its provider and
 * breakdown, the title and updated texts, the month-to-date rows, spend notes, graph mode and
 * which cards it hides, and the runway texts. The builders below give one provider item,
 * "openai:work", one subscription item, and snapshots whose primary currency is USD, so each case
 * overrides only what it probes.
 */
#include "Outlayer/detail/ServiceDetailValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace outlayer {
namespace {

// A fixed now makes relative times exact: a fetch at 11:55 reads as five minutes ago.
const Formatters::TimePoint may2024 = *Formatters::parseISO8601("2024-05-15T12:00:00Z");

// Its USD 12 total is the fallback month-to-date figure when no scoped summary has entries.
ServiceItem providerItem(CurrencyMap totals = {{"USD", 12}}) {
    return ServiceItem{.id = "openai:work", .providerID = "openai", .instanceKey = "work",
                       .kind = ServiceItemKind::provider, .displayName = "OpenAI · Work", .totals = std::move(totals)};
}

// A subscription item with a USD 20 total, which becomes the section's fallback totals.
ServiceItem subscriptionItem() {
    return ServiceItem{.id = "cursor", .providerID = "cursor", .kind = ServiceItemKind::subscription,
                       .displayName = "Cursor", .totals = {{"USD", 20}}};
}

ProviderInfo provider(std::string instanceKey = "work") {
    return ProviderInfo{.id = "openai", .displayName = "OpenAI", .instanceKey = std::move(instanceKey), .enabled = true};
}

ModelBreakdownRow row(std::string model, double amount) {
    return ModelBreakdownRow{.model = model, .displayName = model, .amount = amount, .currency = "USD"};
}

// Every breakdown built here totals USD 12, whatever its rows.
ProviderBreakdown breakdown(std::string providerID, std::string instanceKey, std::vector<ModelBreakdownRow> rows) {
    return ProviderBreakdown{.providerID = std::move(providerID), .totals = {{"USD", 12}},
                             .instanceKey = std::move(instanceKey), .breakdownLabel = "Breakdown", .modelBreakdown = std::move(rows)};
}

DashboardSnapshot snapshot(std::vector<ProviderInfo> providers = {provider()},
                           std::vector<ProviderBreakdown> rows = {}) {
    return DashboardSnapshot{.breakdown = std::move(rows), .providers = std::move(providers),
                             .preferences = Preferences{.primaryCurrency = "USD"}};
}

// A scoped summary with a burn of USD 2 a day and a forecast of USD 60; only the month-to-date map
// varies.
MtdSummary scoped(CurrencyMap mtd = {{"USD", 30}}) {
    MtdSummary summary;
    summary.mtd = std::move(mtd);
    summary.burnRate7Day = {{"USD", 2}};
    summary.forecast = {{"USD", 60}};
    return summary;
}

// Only now is set; every other input keeps its default.
ServiceDetailValues::Inputs inputs() {
    return ServiceDetailValues::Inputs{.now = may2024};
}

TEST(ServiceDetailValues, ProviderMatchesOnProviderAndInstanceExactly) {
    // A provider whose instance key differs only by case, fetched an hour earlier, so picking it
    // would change the updated text.
    ProviderInfo other = provider("Work");
    other.lastFetchedAt = "2024-05-15T11:00:00Z";
    ProviderInfo mine = provider();
    mine.lastFetchedAt = "2024-05-15T11:55:00Z";
    // The breakdown with an empty instance key must not match the item's "work" either; only the
    // row b one does.
    const DashboardSnapshot snap = snapshot({other, mine}, {breakdown("openai", "", {row("a", 1)}),
                                                            breakdown("openai", "work", {row("b", 1)})});
    const ServiceDetailValues values = ServiceDetailValues::of(providerItem(), snap, inputs());
    ASSERT_TRUE(values.matchingProvider);
    EXPECT_EQ(values.matchingProvider->lastFetchedAt, mine.lastFetchedAt);
    ASSERT_TRUE(values.breakdownRow);
    EXPECT_EQ(values.breakdownRow->modelBreakdown[0].model, "b");
    EXPECT_EQ(values.routeKey, "provider:openai:work");
    // 11:55 against a now of 12:00 gives five minutes.
    EXPECT_EQ(values.updatedText, "Updated 5m ago");
    // The upper-cased display name, then the month and year of now.
    EXPECT_EQ(values.titleText, "OPENAI · WORK  ·  MAY 2024");
    EXPECT_TRUE(values.showsRefreshButton);
    EXPECT_EQ(values.refreshHelp, "Refresh OpenAI · Work");
}

TEST(ServiceDetailValues, NoMatchingProviderOrUnreadableFetchTimeHidesTheUpdatedText) {
    // With no providers at all there is no fetch time to show.
    EXPECT_EQ(ServiceDetailValues::of(providerItem(), snapshot({}), inputs()).updatedText, std::nullopt);
    ProviderInfo unreadable = provider();
    unreadable.lastFetchedAt = "yesterday";
    unreadable.windowComplete = false;
    // An unparsable lastFetchedAt drops the text rather than showing anything.
    EXPECT_EQ(ServiceDetailValues::of(providerItem(), snapshot({unreadable}), inputs()).updatedText, std::nullopt);
    // No provider, no note either.
    const ServiceDetailValues none = ServiceDetailValues::of(providerItem(), snapshot({}), inputs());
    EXPECT_EQ(none.spendNote, std::nullopt);
    EXPECT_FALSE(none.showsBreakdown);
    EXPECT_FALSE(none.showsDivider);
}

TEST(ServiceDetailValues, SubscriptionPage) {
    const DashboardSnapshot snap = snapshot({}, {breakdown("cursor", "", {row("pro", 20)})});
    ServiceDetailValues::Inputs in = inputs();
    in.scopedSummary = scoped();  // never loaded for a subscription, and ignored if it were
    const ServiceDetailValues values = ServiceDetailValues::of(subscriptionItem(), snap, in);
    EXPECT_FALSE(values.showsRefreshButton);
    EXPECT_FALSE(values.showsMtdSpinner);
    EXPECT_FALSE(values.showsForecastAndRunway);
    EXPECT_TRUE(values.showsMtdCard);
    // With no balance, the runway card reads pay-as-you-go.
    EXPECT_EQ(values.runwayTexts, (RunwayTexts{"Pay-as-you-go", "no prepaid balance", true}));
    ASSERT_TRUE(values.breakdownInputs);
    EXPECT_TRUE(values.breakdownInputs->isSubscription);
    // The section falls back to the subscription item's totals.
    EXPECT_EQ(values.breakdownInputs->fallbackTotals, (CurrencyMap{{"USD", 20}}));
}

TEST(ServiceDetailValues, MonthToDateCardThroughTheScopedLoad) {
    const DashboardSnapshot snap = snapshot({provider()}, {breakdown("openai", "work", {row("a", 12)})});
    ServiceDetailValues::Inputs in = inputs();

    // While loading: the spinner, no figures from the summary, no forecast or runway.
    in.isLoading = true;
    ServiceDetailValues values = ServiceDetailValues::of(providerItem(), snap, in);
    EXPECT_TRUE(values.showsMtdSpinner);
    EXPECT_FALSE(values.showsForecastAndRunway);
    ASSERT_TRUE(values.breakdownInputs);
    // No operational figures reach the section until the scoped summary arrives.
    EXPECT_EQ(values.breakdownInputs->operational, std::nullopt);

    // Loaded: the scoped figures, then the cards; the section gets the burn and the runway value.
    in.isLoading = false;
    in.scopedSummary = scoped();
    values = ServiceDetailValues::of(providerItem(), snap, in);
    EXPECT_FALSE(values.showsMtdSpinner);
    EXPECT_TRUE(values.showsForecastAndRunway);
    // One currency, so the row has no code header. The amount is the scoped 30, not the item's 12.
    EXPECT_EQ(values.mtdRows, (std::vector<ServiceDetailValues::MtdRow>{{"USD", 30, std::nullopt}}));
    ASSERT_TRUE(values.breakdownInputs);
    // Burn rates come from the summary's 7-day burn; with no balance, the runway value is the
    // pay-as-you-go text.
    EXPECT_EQ(values.breakdownInputs->operational,
              (ServiceOperational{.burnRates = {{"USD", 2}}, .runwayValue = "Pay-as-you-go"}));
    EXPECT_TRUE(values.showsDivider);

    // A scoped summary with an empty month-to-date map: the item's totals, cards still shown.
    in.scopedSummary = scoped({});
    values = ServiceDetailValues::of(providerItem(), snap, in);
    // An empty scoped map falls back to the item's 12 rather than showing zero.
    EXPECT_EQ(values.mtdTotals, (CurrencyMap{{"USD", 12}}));
    EXPECT_TRUE(values.showsForecastAndRunway);
}

TEST(ServiceDetailValues, MonthToDateCurrencies) {
    // Each case gives the item totals, an optional scoped month-to-date map, the primary currency
    // and the expected rows of code, amount and header.
    const struct {
        CurrencyMap totals;
        std::optional<CurrencyMap> scopedMtd;
        std::optional<std::string> primary;
        std::vector<ServiceDetailValues::MtdRow> rows;
    } cases[] = {
        {{}, std::nullopt, std::nullopt, {{"USD", 0, std::nullopt}}},
        {{}, std::nullopt, "EUR", {{"EUR", 0, std::nullopt}}},
        {{{"EUR", 3}, {"GBP", 4}, {"USD", 5}}, std::nullopt, "USD",
         {{"USD", 5, "USD"}, {"EUR", 3, "EUR"}, {"GBP", 4, "GBP"}}},
        // Codes from either map; the amounts from the scoped map alone once it has entries.
        {{{"USD", 5}}, CurrencyMap{{"EUR", 9}}, "USD", {{"USD", 0, "USD"}, {"EUR", 9, "EUR"}}},
    };
    for (const auto& c : cases) {
        DashboardSnapshot snap = snapshot();
        snap.preferences = Preferences{.primaryCurrency = c.primary};
        ServiceDetailValues::Inputs in = inputs();
        if (c.scopedMtd) {
            in.scopedSummary = scoped(*c.scopedMtd);
        }
        // The primary currency comes first. A single code gets no header, while with several codes
        // each row is headed by its own. An empty map still yields one zero row in the primary
        // currency, or in USD when none is set.
        EXPECT_EQ(ServiceDetailValues::of(providerItem(c.totals), snap, in).mtdRows, c.rows);
    }
}

TEST(ServiceDetailValues, SpendNotes) {
    const std::string outdated = "Update Outlayer to track this connection again";
    const std::string incomplete = ServiceDetailValues::incompleteNoteText;
    // Each case gives completeness, last status, the card's lag reason and the refreshing flag,
    // then the expected note and whether it is the client-outdated kind. Refreshing hides every
    // note, and a failed or reauth status hides them too. An outdated client beats incomplete, and
    // a skipped status shows the provider's error text ahead of incomplete. Unknown completeness
    // shows nothing.
    const struct {
        const char* what;
        std::optional<bool> windowComplete;
        std::optional<std::string> status;
        std::optional<std::string> lagReason;
        bool refreshing;
        std::optional<std::string> note;
        bool isOutdated;
    } cases[] = {
        {"incomplete", false, "success", std::nullopt, false, incomplete, false},
        {"complete", true, "success", std::nullopt, false, std::nullopt, false},
        {"unknown completeness", std::nullopt, "success", std::nullopt, false, std::nullopt, false},
        {"incomplete while refreshing", false, "success", std::nullopt, true, std::nullopt, false},
        {"incomplete needing attention", false, "failed", std::nullopt, false, std::nullopt, false},
        {"outdated wins over incomplete", false, "success", "unsupported_plan_kind", false, outdated, true},
        {"outdated while refreshing", false, "success", "unsupported_plan_kind", true, std::nullopt, false},
        {"outdated needing reauth", true, "reauth_required", "unsupported_plan_kind", false, std::nullopt, false},
        {"quiet skip before incomplete", false, "skipped", std::nullopt, false, "Plan has no usage API", false},
    };
    for (const auto& c : cases) {
        ProviderInfo p = provider();
        p.windowComplete = c.windowComplete;
        p.lastStatus = c.status;
        // Every case carries the same skip reason and error, so only the status decides whether
        // the skip text appears.
        p.lastSkipReason = "no_usage_api";
        p.lastError = "Plan has no usage API";
        ServiceDetailValues::Inputs in = inputs();
        in.isRefreshing = c.refreshing;
        if (c.lagReason) {
            // Lag entries are keyed by card; the item's id is openai:work, and a second entry sits
            // under the bare provider id.
            in.clientLagCards = {{"openai:work", *c.lagReason}, {"openai", "unsupported_credential_kind"}};
        }
        const ServiceDetailValues values = ServiceDetailValues::of(providerItem(), snapshot({p}), in);
        EXPECT_EQ(values.spendNote, c.note) << c.what;
        EXPECT_EQ(values.spendNoteIsClientOutdated, c.isOutdated) << c.what;
    }
}

TEST(ServiceDetailValues, GraphModeNeedsAGraphToShow) {
    const DashboardSnapshot twoPriced = snapshot({provider()}, {breakdown("openai", "work", {row("a", 8), row("b", 4)})});
    const DashboardSnapshot onePriced = snapshot({provider()}, {breakdown("openai", "work", {row("a", 12)})});
    const DashboardSnapshot noRows = snapshot({provider()}, {breakdown("openai", "work", {})});
    // Each case gives a snapshot and the graph preference, then whether graph mode, the cards, the
    // breakdown section and the divider are expected.
    const struct {
        const DashboardSnapshot* snap;
        bool showGraph;
        bool graph, cards, breakdownShown, divider;
    } cases[] = {
        {&twoPriced, true, true, false, true, false},
        {&twoPriced, false, false, true, true, true},
        {&onePriced, true, false, true, true, true},
        {&noRows, true, false, true, false, false},
    };
    // Graph mode needs both the preference and two priced rows. In graph mode the month-to-date,
    // forecast and runway cards and the divider give way. With no rows there is no section and no
    // divider.
    for (const auto& c : cases) {
        ServiceDetailValues::Inputs in = inputs();
        in.showGraph = c.showGraph;
        in.scopedSummary = scoped();
        const ServiceDetailValues values = ServiceDetailValues::of(providerItem(), *c.snap, in);
        EXPECT_EQ(values.isGraphMode, c.graph);
        EXPECT_EQ(values.showsMtdCard, c.cards);
        EXPECT_EQ(values.showsForecastAndRunway, c.cards);
        EXPECT_EQ(values.showsBreakdown, c.breakdownShown);
        EXPECT_EQ(values.showsDivider, c.divider);
        EXPECT_EQ(values.breakdownInputs.has_value(), c.breakdownShown);
        if (values.breakdownInputs) {
            // The preference is passed through as set, even where one priced row keeps the section
            // a list.
            EXPECT_EQ(values.breakdownInputs->showGraph, c.showGraph);
        }
    }
}

TEST(ServiceDetailValues, RunwayFromTheScopedBurnAndTheBalance) {
    ProviderInfo p = provider();
    // A lower-case "usd" balance still pairs with the USD burn below.
    p.balance = ProviderBalance{.balanceAmount = 40, .currency = "usd"};
    ServiceItem item = providerItem();
    item.balance = p.balance;
    ServiceDetailValues::Inputs in = inputs();
    // Without a scoped summary there is no burn: an idle balance.
    EXPECT_EQ(ServiceDetailValues::of(item, snapshot({p}), in).runwayTexts,
              (RunwayTexts{"$40.00", "not draining", false}));
    in.scopedSummary = scoped();
    // A balance of 40 at 2 a day gives 20 days.
    EXPECT_EQ(ServiceDetailValues::of(item, snapshot({p}), in).runwayTexts,
              (RunwayTexts{"20 days left", "$40.00 balance", false}));
    // A balance in another currency than the burn.
    p.balance->currency = "EUR";
    item.balance = p.balance;
    EXPECT_EQ(ServiceDetailValues::of(item, snapshot({p}), in).runwayTexts,
              (RunwayTexts{"\u2014", "no burn in this balance's currency", true}));
}

}  // namespace
}  // namespace outlayer
