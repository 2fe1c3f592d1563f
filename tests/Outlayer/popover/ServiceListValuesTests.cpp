/*
 * Checks what ServiceListValues derives from a dashboard snapshot and a stored hue-slot string:
 * currency rings, hue slots and whether they need storing, route keys, Other groupings per
 * currency and pruned popover paths. snapshotWith assembles snapshots from providers, breakdown
 * rows, an optional summary and an optional preferred code. Each test builds values from one of
 * these snapshots and reads the results. A value returned by hueSlotsToStore is fed back in to
 * check that it decodes and needs no further write.
 */
#include "Outlayer/popover/ServiceListValues.h"

#include "PopoverFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outlayer {
namespace {

using test::breakdownOf;
using test::provider;
using test::subscriptionOf;
using test::summaryOf;

// Preferences are set only when a code is given, so snapshots made with the defaults carry none at
// all.
DashboardSnapshot snapshotWith(std::vector<ProviderInfo> providers, std::vector<ProviderBreakdown> breakdown,
                               std::optional<MtdSummary> summary = std::nullopt,
                               std::optional<std::string> preferred = std::nullopt) {
    DashboardSnapshot snapshot;
    snapshot.providers = std::move(providers);
    snapshot.breakdown = std::move(breakdown);
    snapshot.summary = std::move(summary);
    if (preferred) {
        snapshot.preferences = Preferences{};
        snapshot.preferences->primaryCurrency = preferred;
    }
    return snapshot;
}

TEST(ServiceListValues, CurrencyRingsFromSpendingBalancesAndThePreferredCode) {
    ProviderInfo euroCard = provider("e", "Euro card");
    euroCard.balance = ProviderBalance{};
    euroCard.balance->balanceAmount = 5;
    // Given in lower case, yet the expected rings put this balance on the EUR ring.
    euroCard.balance->currency = "eur";
    MtdSummary summary = summaryOf({{"USD", 12.5}, {"EUR", 0}});
    summary.forecast = {{"USD", 40}};
    const ServiceListValues mixed(snapshotWith({euroCard}, {}, summary, "EUR"), "{}");
    // EUR is preferred so it comes first, with spent 0 and balance 5. USD follows with 12.5 spent
    // and a 40 forecast.
    EXPECT_EQ(mixed.currencyRings(), (std::vector<CurrencyRing>{{"EUR", 0, std::nullopt, 5.0}, {"USD", 12.5, 40.0, std::nullopt}}));

    // No summary, no balance: one ring of the preferred code, else of USD.
    EXPECT_EQ(ServiceListValues(snapshotWith({}, {}, std::nullopt, "GBP"), "{}").currencyRings(),
              (std::vector<CurrencyRing>{{"GBP", 0, std::nullopt, std::nullopt}}));
    // With no preferences at all the single ring falls back to USD.
    EXPECT_EQ(ServiceListValues(snapshotWith({}, {}), "{}").currencyRings(),
              (std::vector<CurrencyRing>{{"USD", 0, std::nullopt, std::nullopt}}));
}

TEST(ServiceListValues, ColourSlotsAreKeptStoredOnlyWhenTheyChangeAndSharedByOneRouteKey) {
    const ProviderInfo a = provider("a", "A");
    const ProviderInfo b = provider("b", "B");
    const DashboardSnapshot snapshot = snapshotWith(
        {a, b}, {breakdownOf(a, {{"USD", 1}}), breakdownOf(b, {{"USD", 2}}), subscriptionOf("a", "Sub A", {{"USD", 3}})});
    // An empty object, malformed text, an empty string and a wrongly shaped object must all give
    // the same slots, in route key order, and something to store.
    for (const std::string stored : {"{}", "not json", "", "{\"slots\": 3}"}) {
        SCOPED_TRACE(stored);
        const ServiceListValues values(snapshot, stored);
        EXPECT_EQ(values.hueSlots().slot("provider:a"), 0);
        EXPECT_EQ(values.hueSlots().slot("provider:b"), 1);
        EXPECT_EQ(values.hueSlots().slot("subscription:a"), 2);
        ASSERT_TRUE(values.hueSlotsToStore());
        // What is stored reads back as the same slots, and then nothing more is written.
        EXPECT_EQ(ServiceListValues::decodeHueSlots(*values.hueSlotsToStore()), values.hueSlots());
        // Fed back its own stored value, a new instance finds nothing to write.
        EXPECT_FALSE(ServiceListValues(snapshot, *values.hueSlotsToStore()).hueSlotsToStore());
    }

    // Two instances of one subscription provider are one route key: one slot between them, and the
    // service after them in key order is not pushed to a later slot.
    ProviderBreakdown work = subscriptionOf("s", "Sub · Work", {{"USD", 5}});
    work.instanceKey = "work";
    ProviderBreakdown home = subscriptionOf("s", "Sub · Home", {{"USD", 4}});
    home.instanceKey = "home";
    const ProviderInfo z = provider("z", "Z");
    // Three items in all, but the two subscription instances share one route key, so routeKeys
    // lists two.
    const ServiceListValues twins(snapshotWith({z}, {work, home, breakdownOf(z, {{"USD", 1}})}), "{}");
    ASSERT_EQ(twins.items().size(), 3u);
    EXPECT_EQ(twins.routeKeys(), (std::vector<std::string>{"subscription:s", "provider:z"}));
    // In key order provider:z comes first and gets slot 0; the shared subscription key takes slot
    // 1.
    EXPECT_EQ(twins.hueSlots().slot("provider:z"), 0);
    EXPECT_EQ(twins.hueSlots().slot("subscription:s"), 1);
}

TEST(ServiceListValues, OtherRoutesGoWhenTheirSliceIsGone) {
    // Nine services: the three smallest fold into Other in USD; three equal ones in EUR fold nothing.
    std::vector<ProviderInfo> providers;
    std::vector<ProviderBreakdown> rows;
    // USD totals 942; the three smallest (50, 1, 1) fold into Other, and the largest of those, p6,
    // comes first among the members.
    const double amounts[] = {300, 200, 150, 100, 80, 60, 50, 1, 1};
    for (int i = 0; i < 9; ++i) {
        providers.push_back(provider("p" + std::to_string(i), "P" + std::to_string(i)));
        rows.push_back(breakdownOf(providers.back(), {{"USD", amounts[i]}, {"EUR", i < 3 ? 10.0 : 0.0}}));
    }
    const ServiceListValues values(snapshotWith(providers, rows), "{}");
    const auto members = values.otherMembers("USD");
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].id, "p6");
    // Three equal EUR amounts of 10, with all others at 0, fold nothing, so there is no EUR Other.
    EXPECT_TRUE(values.otherMembers("EUR").empty());

    using R = PopoverRoute;
    struct Case {
        const char* what;
        std::vector<R> path;
        std::optional<std::vector<R>> pruned;
    };
    // A nullopt result means the path stands as given. In the last case the gone EUR Other at the
    // end removes both Other routes, leaving only the service.
    const std::vector<Case> cases{
        {"empty", {}, std::nullopt},
        {"only services", {R::service("provider:p0")}, std::nullopt},
        {"a live Other", {R::other("USD"), R::service("provider:p7")}, std::nullopt},
        {"a gone Other", {R::other("EUR"), R::service("provider:p1")}, std::vector<R>{R::service("provider:p1")}},
        {"the last Other decides", {R::other("USD"), R::service("provider:p7"), R::other("EUR")},
         std::vector<R>{R::service("provider:p7")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(values.prunedPath(c.path), c.pruned);
    }
}

}  // namespace
}  // namespace outlayer
