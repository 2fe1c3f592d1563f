/*
 * Checks ServiceBreakdownSectionValues, which turns a ProviderBreakdown, a locale, a primary
 * currency and a graph preference into a header, an optional list/graph toggle and one block per
 * currency of the totals. Each block holds either a graph (marks, legend and gauge-centre lines)
 * or a list (surface sections and credit groups). The builders below make rows, credits,
 * breakdowns and inputs, so each test states only what differs. blockCurrencies flattens blocks to
 * "CODE:graph" or "CODE:list" so they compare in one line. The static hasGraph and graphRows are
 * also called directly, alongside a constructed section.
 */
#include "Outlayer/detail/ServiceBreakdownSectionValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using Section = ServiceBreakdownSectionValues;
using Codes = std::vector<std::string>;

// Builds a plain priced row. Its display name is the model plus " name", which the legend
// expectations below rely on.
ModelBreakdownRow row(std::string model, double amount, std::string currency = "USD") {
    return ModelBreakdownRow{.model = model, .displayName = model + " name", .amount = amount, .currency = std::move(currency)};
}

// Adds a usage text to a row. The default "2M tokens" reappears in the legend line of the refund
// row in GraphBlockMarksAndLegend.
ModelBreakdownRow withUsage(ModelBreakdownRow r, std::string usage = "2M tokens") {
    r.usageDisplay = std::move(usage);
    return r;
}

// A credit keeps a positive amount of 50 but has the isCredit flag and a negative display value.
// The tests below therefore show credits are told apart by the flag, not by sign: they are left
// out of graph marks and priced-row counts, and in a list they form credit groups.
ModelBreakdownRow credit(std::string model, std::string currency = "USD") {
    ModelBreakdownRow r = row(std::move(model), 50, std::move(currency));
    r.displayValue = "-$50.00";
    r.isCredit = true;
    return r;
}

// Provider "p" with the label "Usage by model", which the section's header upper-cases.
ProviderBreakdown breakdown(CurrencyMap totals, std::vector<ModelBreakdownRow> rows) {
    return ProviderBreakdown{.providerID = "p", .displayName = "P", .totals = std::move(totals),
                             .breakdownLabel = "Usage by model", .modelBreakdown = std::move(rows)};
}

// Fixes the locale to en-US and the primary currency to USD, so the USD block sorts first and
// amounts format as dollars.
Section::Inputs inputs(ProviderBreakdown row, bool showGraph = false) {
    return Section::Inputs{.row = std::move(row), .locale = "en-US", .primaryCurrency = "USD", .showGraph = showGraph};
}

// Tags each block's code by whether its graph is set; a block without a graph is reported as a
// list.
Codes blockCurrencies(const std::vector<Section::CurrencyBlock>& blocks) {
    Codes codes;
    for (const auto& block : blocks) {
        codes.push_back(block.currency + (block.graph ? ":graph" : ":list"));
    }
    return codes;
}

TEST(ServiceBreakdownSection, OneBlockPerCurrencyOfTheTotalsPrimaryFirst) {
    // Totals hold EUR and USD, and the JPY row has no totals entry. USD comes first because it is
    // the primary currency, even though EUR is listed first.
    const Section both(inputs(breakdown({{"EUR", 1}, {"USD", 2}}, {row("e", 1, "EUR"), row("u", 2), row("y", 3, "JPY")})));
    EXPECT_EQ(both.header(), "USAGE BY MODEL");
    const auto blocks = both.blocks();
    // Rows in a currency the totals lack get no block.
    EXPECT_EQ(blockCurrencies(blocks), (Codes{"USD:list", "EUR:list"}));
    // With more than one block, each block gets its currency code as a header; the lone block
    // below gets none.
    EXPECT_EQ(blocks[0].codeHeader, "USD");
    EXPECT_EQ(blocks[1].codeHeader, "EUR");

    const Section single(inputs(breakdown({{"USD", 2}}, {row("u", 2)})));
    ASSERT_EQ(single.blocks().size(), 1u);
    EXPECT_EQ(single.blocks()[0].codeHeader, std::nullopt);

    // An empty totals map: the header alone.
    EXPECT_TRUE(Section(inputs(breakdown({}, {row("u", 2)}))).blocks().empty());
}

TEST(ServiceBreakdownSection, GraphModeIsChosenPerBlock) {
    const std::vector<ModelBreakdownRow> rows{
        row("u1", 5),           credit("uc"),          withUsage(row("u0", 0)),  // USD: one priced row
        row("e1", 3, "EUR"),    row("e2", 4, "EUR"),                             // EUR: two
    };
    // No currency reaches two priced rows. USD has one, and EUR's second row is NaN, which does
    // not count as priced.
    const std::vector<ModelBreakdownRow> neverTwo{row("u1", 5), credit("uc"), row("u0", 0), row("e1", 3, "EUR"),
                                                  row("un", std::nan(""), "EUR")};
    const CurrencyMap totals{{"USD", 5}, {"EUR", 7}};
    // Each case gives the rows, the graph preference, the expected hasGraph result, the expected
    // toggle and the expected blocks.
    const struct {
        const char* name;
        std::vector<ModelBreakdownRow> rows;
        bool showGraph;
        bool hasGraph;
        std::optional<Section::Toggle> toggle;
        Codes blocks;
    } cases[] = {
        {"graph wanted", rows, true, true, Section::Toggle{"list.bullet", "Show the breakdown list"},
         {"USD:list", "EUR:graph"}},
        {"list wanted", rows, false, true, Section::Toggle{"chart.pie", "Show the breakdown graph"},
         {"USD:list", "EUR:list"}},
        {"no currency has two priced rows", neverTwo, true, false, std::nullopt, {"USD:list", "EUR:list"}},
    };
    for (const auto& c : cases) {
        const ProviderBreakdown data = breakdown(totals, c.rows);
        // hasGraph is asked with USD, yet it answers true for rows whose only currency with two
        // priced rows is EUR.
        EXPECT_EQ(Section::hasGraph(data, "USD"), c.hasGraph) << c.name;
        const Section section(inputs(data, c.showGraph));
        // The toggle offers the other mode: a bullet-list symbol while the graph is wanted, a pie
        // symbol otherwise, and no toggle when no currency can graph.
        EXPECT_EQ(section.toggle(), c.toggle) << c.name;
        // Even with the graph wanted, only EUR graphs; USD, with one priced row, stays a list.
        EXPECT_EQ(blockCurrencies(section.blocks()), c.blocks) << c.name;
    }
}

TEST(ServiceBreakdownSection, GraphBlockMarksAndLegend) {
    // Priced rows small 10 and big 30 sum to the USD total of 40. The rest are a credit, a zero
    // row with usage, a zero row without usage and a negative row with usage.
    const ProviderBreakdown data =
        breakdown({{"USD", 40}}, {row("small", 10), credit("credit"), withUsage(row("free", 0), "300 requests"),
                                  withUsage(row("big", 30), "1M tokens"), row("nothing", 0), withUsage(row("refund", -2))});
    const auto blocks = Section(inputs(data, true)).blocks();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(blocks[0].graph);
    const Section::GraphBlock& graph = *blocks[0].graph;

    // Marks are the priced rows, largest first: big 30, then small 10. The credit, zero and
    // negative rows get no mark. Each mark's last field matches its legend line's swatch index.
    EXPECT_EQ(graph.marks, (std::vector<Section::Mark>{{"0", 30, 0}, {"1", 10, 1}}));
    // Shares are taken over the priced sum of 40: 30/40 = 75% and 10/40 = 25%. Usage-only rows
    // follow with their formatted amounts. The credit and the zero row without usage are dropped.
    const std::vector<Section::LegendLine> legend{
        {"big", 0, "big name", "1M tokens", "$30.00", "75%"},
        {"small", 1, "small name", std::nullopt, "$10.00", "25%"},
        // Usage-only rows: no swatch colour, no share.
        {"free", std::nullopt, "free name", "300 requests", "$0.00", ""},
        {"refund", std::nullopt, "refund name", "2M tokens", "-$2.00", ""},
    };
    EXPECT_EQ(graph.legend, legend);
}

TEST(ServiceBreakdownSection, GraphRowsOrderAndTinyShares) {
    const std::vector<ModelBreakdownRow> rows{row("a", 1), row("b", 1000), row("c", 1), row("d", 5)};
    std::vector<std::string> models;
    for (const auto& r : Section::graphRows(rows)) {
        models.push_back(r.model);
    }
    // Rows sort by amount, descending.
    EXPECT_EQ(models, (Codes{"b", "d", "a", "c"}));  // equal amounts keep their input order

    // The USD total is only 1, yet shares come from the rows' own sum of 1007. b's 1000/1007 shows
    // as 99%, and a's 1/1007, about 0.1%, shows as "< 1%"; legend[2] is a, by the order above.
    const auto graph = Section(inputs(breakdown({{"USD", 1}}, rows), true)).blocks()[0].graph;
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->legend[0].shareText, "99%");
    EXPECT_EQ(graph->legend[2].shareText, "< 1%");
}

// Checks the figures at the gauge centre: month-to-date from the scoped summary, the forecast
// line, and the burn line joined to the runway value.
TEST(ServiceBreakdownSection, GaugeCentre) {
    const ProviderBreakdown data = breakdown({{"USD", 40}, {"EUR", 1}}, {row("a", 30), row("b", 10)});
    // The scoped month-to-date map has USD only. Forecast gives EUR as 0 so the EUR line can be
    // checked.
    MtdSummary scoped{.mtd = {{"USD", 41.5}}, .forecast = {{"USD", 120}, {"EUR", 0}}};
    const ServiceOperational operational{.burnRates = {{"USD", 1.5}, {"EUR", 0}}, .runwayValue = "12 days left"};

    Section::Inputs provider = inputs(data, true);
    provider.scopedSummary = scoped;
    provider.fallbackTotals = {{"USD", 40}};
    provider.operational = operational;
    const Section withSummary(provider);
    EXPECT_EQ(withSummary.mtdAmount("USD"), 41.5);
    EXPECT_EQ(withSummary.mtdAmount("EUR"), 0);  // the scoped map lacks it: no fallback per code
    EXPECT_EQ(withSummary.forecastLine("USD"), "of $120.00 forecast");
    // A zero forecast for EUR gives no line.
    EXPECT_EQ(withSummary.forecastLine("EUR"), std::nullopt);
    EXPECT_EQ(withSummary.burnLine("USD"), "$1.50 / day  \u00B7  12 days left");
    // A zero burn rate reads as no recent spend; the runway text is appended either way.
    EXPECT_EQ(withSummary.burnLine("EUR"), "No recent spend  \u00B7  12 days left");
    const auto graph = withSummary.blocks()[0].graph;
    ASSERT_TRUE(graph);
    // The graph block repeats the primary currency's three figures.
    EXPECT_EQ(graph->heroAmount, 41.5);
    EXPECT_EQ(graph->forecastLine, "of $120.00 forecast");
    EXPECT_EQ(graph->burnLine, "$1.50 / day  \u00B7  12 days left");

    // An empty scoped month-to-date map falls back to the page's totals.
    Section::Inputs emptyMtd = provider;
    emptyMtd.scopedSummary->mtd.clear();
    EXPECT_EQ(Section(emptyMtd).mtdAmount("USD"), 40);

    // Without operational values, or for a subscription, no burn line; a subscription has no forecast
    // line either, and without a scoped summary its amount is the fallback.
    Section::Inputs noOperational = provider;
    noOperational.operational.reset();
    // Without operational values there is nothing to build a burn line from.
    EXPECT_EQ(Section(noOperational).burnLine("USD"), std::nullopt);
    Section::Inputs subscription = provider;
    subscription.isSubscription = true;
    subscription.scopedSummary.reset();
    const Section sub(subscription);
    EXPECT_EQ(sub.forecastLine("USD"), std::nullopt);
    EXPECT_EQ(sub.burnLine("USD"), std::nullopt);
    EXPECT_EQ(sub.mtdAmount("USD"), 40);
    subscription.scopedSummary = scoped;
    // A subscription has no forecast line even when a scoped summary is present.
    EXPECT_EQ(Section(subscription).forecastLine("USD"), std::nullopt);
}

TEST(ServiceBreakdownSection, ListBlockSurfacesAndCredits) {
    // Sets a row's surface and, optionally, its group.
    auto surfaced = [](ModelBreakdownRow r, std::optional<std::string> surface, std::optional<std::string> group = {}) {
        r.surface = std::move(surface);
        r.group = std::move(group);
        return r;
    };
    // a and b share surface ai_usage, with a in group Opus and b ungrouped. c is a credit, d has
    // no surface, and e has a free-text surface name.
    const ProviderBreakdown two = breakdown(
        {{"USD", 10}}, {surfaced(row("a", 5), "ai_usage", "Opus"), surfaced(row("b", 2), "ai_usage"), credit("c"),
                        surfaced(row("d", 1), std::nullopt), surfaced(row("e", 1), "servicios en la nube")});
    const auto list = Section(inputs(two)).blocks()[0].list;
    ASSERT_TRUE(list);
    ASSERT_EQ(list->creditGroups.size(), 1u);
    // The credit is kept out of the surfaces and forms the only credit group.
    EXPECT_EQ(list->creditGroups[0].id, "credits:Credits");

    std::vector<std::optional<std::string>> headers;
    for (const auto& surface : list->surfaces) {
        headers.push_back(surface.header);
    }
    // ai_usage is headed MODELS, the rows without a surface get no header, and any other surface
    // name is upper-cased. Here the order matches the order in which the rows first name each
    // surface.
    EXPECT_EQ(headers, (std::vector<std::optional<std::string>>{"MODELS", std::nullopt, "SERVICIOS EN LA NUBE"}));
    ASSERT_EQ(list->surfaces[0].groups.size(), 2u);
    // Within a surface that has a named group, ungrouped rows gather under "Other".
    EXPECT_EQ(list->surfaces[0].groups[1].label, "Other");

    // One surface section: no header even though it has a label.
    const auto one = Section(inputs(breakdown({{"USD", 5}}, {surfaced(row("a", 5), "ai_usage")}))).blocks()[0].list;
    ASSERT_TRUE(one);
    ASSERT_EQ(one->surfaces.size(), 1u);
    EXPECT_EQ(one->surfaces[0].header, std::nullopt);
    // A lone ungrouped group carries no label either.
    EXPECT_EQ(one->surfaces[0].groups[0].label, std::nullopt);
}

}  // namespace
}  // namespace outlayer
