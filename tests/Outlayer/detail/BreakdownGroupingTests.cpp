/*
 * Checks how breakdown rows become display groups. makeCreditGroups collects rows that carry a
 * displayValue, makeSurfaceSections buckets the other rows by surface and then by group label,
 * makeLabelGroups does the label grouping alone, and labelUngroupedAsOther renames the unlabelled
 * bucket. The tests pin section order taken from the surfaceCategories table, largest-first
 * ordering with stable ties and NaN last, and which rows earn a line at all. Small helpers build
 * USD rows and pull out ids or model names for comparison.
 */
#include "Outlayer/detail/BreakdownGrouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using Rows = std::vector<ModelBreakdownRow>;
using Ids = std::vector<std::string>;
using Labels = std::vector<std::optional<std::string>>;

// NaN compares false with every value, so it tests that the sorts still keep a consistent order.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// displayName copies model, so expectations only need to name the model.
ModelBreakdownRow row(std::string model, double amount, std::optional<std::string> surface = {},
                      std::optional<std::string> group = {}) {
    return ModelBreakdownRow{.model = model, .displayName = model, .amount = amount, .currency = "USD",
                             .group = std::move(group), .surface = std::move(surface)};
}

ModelBreakdownRow withUsage(ModelBreakdownRow r) {
    r.usageDisplay = "1k tokens";
    return r;
}

ModelBreakdownRow withDisplayValue(ModelBreakdownRow r, std::string value = "-$5.00") {
    r.displayValue = std::move(value);
    return r;
}

Ids modelsOf(const std::vector<ModelBreakdownRow>& rows) {
    Ids models;
    for (const auto& r : rows) {
        models.push_back(r.model);
    }
    return models;
}

template <typename T>
Ids idsOf(const std::vector<T>& values) {
    Ids ids;
    for (const auto& value : values) {
        ids.push_back(value.id);
    }
    return ids;
}

TEST(BreakdownGrouping, WorkedExample) {
    // Trace: G holds A (5) and C (7), sorted C then A for a total of 12. B has no group and lands
    // in __ungrouped with 2. D has no surface, so it forms the __unsurfaced section. E is zero and
    // gets no line, so cloud_infra has no section. F carries a display value and appears only in
    // the credit group.
    const Rows rows{
        row("A", 5, "ai_usage", "G"),
        row("B", 2, "ai_usage"),
        row("C", 7, "ai_usage", "G"),
        row("D", 1, std::nullopt, "M"),
        row("E", 0, "cloud_infra"),
        withDisplayValue(row("F", 3)),
    };

    // The credit group's total is 0 even though F's amount is 3.
    EXPECT_EQ(makeCreditGroups(rows),
              (std::vector<BreakdownGroup>{{.id = "credits:Credits", .label = "Credits", .items = {rows[5]}, .total = 0}}));

    const std::vector<BreakdownSurfaceSection> sections = makeSurfaceSections(rows);
    const std::vector<BreakdownSurfaceSection> expected{
        {.id = "ai_usage",
         .label = "Models",
         .groups = {{.id = "G", .label = "G", .items = {rows[2], rows[0]}, .total = 12},
                    {.id = "__ungrouped", .label = std::nullopt, .items = {rows[1]}, .total = 2}}},
        {.id = "__unsurfaced", .label = std::nullopt, .groups = {{.id = "M", .label = "M", .items = {rows[3]}, .total = 1}}},
    };
    EXPECT_EQ(sections, expected);

    // Only the first section has a labelled group beside __ungrouped, so only there does the
    // unlabelled group become Other. The second section's single labelled group comes back
    // unchanged.
    const std::vector<BreakdownGroup> models = labelUngroupedAsOther(sections[0].groups);
    EXPECT_EQ(models[0].label, "G");
    EXPECT_EQ(models[1].label, "Other");
    EXPECT_EQ(models[1].id, "__ungrouped");
    EXPECT_EQ(models[1].items, sections[0].groups[1].items);
    EXPECT_EQ(labelUngroupedAsOther(sections[1].groups), sections[1].groups);
}

TEST(BreakdownGrouping, SectionsFollowTheTableThenFirstAppearance) {
    // Known surfaces come first in table order: ai_usage at 10, service_usage at 30, subscription
    // at 40. Unknown surfaces follow in order of first appearance, with __unsurfaced placed where
    // the first row without a surface stands. Matching is case-sensitive, so AI_USAGE is a section
    // of its own, labelled with its raw id.
    const Rows rows{
        row("p", 1, "service_usage"), row("u", 1, "U"),          row("m", 1, "ai_usage"),
        row("none", 1),               row("v", 1, "V"),          row("empty", 1, ""),
        row("plan", 1, "subscription"), row("case", 1, "AI_USAGE"),
    };
    const std::vector<BreakdownSurfaceSection> sections = makeSurfaceSections(rows);
    EXPECT_EQ(idsOf(sections), (Ids{"ai_usage", "service_usage", "subscription", "U", "__unsurfaced", "V", "AI_USAGE"}));

    Labels labels;
    for (const auto& section : sections) {
        labels.push_back(section.label);
    }
    EXPECT_EQ(labels, (Labels{"Models", "Products", "Plan", "U", std::nullopt, "V", "AI_USAGE"}));
    // An empty surface shares the bucket of rows without one.
    EXPECT_EQ(modelsOf(sections[4].groups[0].items), (Ids{"none", "empty"}));
}

TEST(BreakdownGrouping, SurfaceTable) {
    const auto& table = surfaceCategories();
    const std::map<std::string, SurfaceCategory> expected{
        {"ai_usage", {"Models", 10}}, {"ai_subscription", {"Subscription", 20}}, {"service_usage", {"Products", 30}},
        {"subscription", {"Plan", 40}}, {"cloud_infra", {"Services", 50}},
    };
    EXPECT_EQ(table, expected);
    // The same address on two calls shows that surfaceCategories returns one shared table rather
    // than a fresh one each time.
    EXPECT_EQ(&table, &surfaceCategories());
}

TEST(BreakdownGrouping, RowsWithADisplayValueOnlyEverFormCreditGroups) {
    // A row with a displayValue, even an empty one, is kept out of every section despite its
    // positive amount, surface and group. Its group label names its credit group, and a row with
    // no label falls into credits:Credits.
    ModelBreakdownRow credit = withDisplayValue(row("credit", 50, "ai_usage", "G"), "");
    credit.isCredit = true;
    credit.usageDisplay = "used";
    const Rows rows{credit, withDisplayValue(row("plain", 0))};

    EXPECT_TRUE(makeSurfaceSections(rows).empty());
    const std::vector<BreakdownGroup> credits = makeCreditGroups(rows);
    EXPECT_EQ(idsOf(credits), (Ids{"credits:G", "credits:Credits"}));
}

TEST(BreakdownGrouping, WhichRowsGetALine) {
    ModelBreakdownRow tooltip = row("tooltip", 0);
    tooltip.valueTooltip = "why";
    ModelBreakdownRow credit = row("credit", -20);
    credit.isCredit = true;
    ModelBreakdownRow notCredit = row("notCredit", 0);
    notCredit.isCredit = false;

    // A row gets a line if its amount is positive or if it has a tooltip, usage text or isCredit
    // set. Zero, negative and NaN rows with none of these are dropped. Sorting gives 0.01, 0, 0,
    // -20, then the NaN row with usage.
    const Rows rows{row("positive", 0.01), tooltip, withUsage(row("usage", 0)), credit, notCredit,
                    row("zero", 0),        row("negative", -3), row("nan", nan), withUsage(row("nanUsage", nan))};
    const std::vector<BreakdownGroup> groups = makeLabelGroups(rows);
    ASSERT_EQ(groups.size(), 1u);
    // Largest first; the row whose amount is no number goes last.
    EXPECT_EQ(modelsOf(groups[0].items), (Ids{"positive", "tooltip", "usage", "credit", "nanUsage"}));

    // Nothing worth a line: no group, and no section for the surface.
    EXPECT_TRUE(makeLabelGroups({row("zero", 0), row("negative", -1), row("nan", nan)}).empty());
    // A surface whose rows all drop yields no section.
    EXPECT_TRUE(makeSurfaceSections({row("E", 0, "cloud_infra"), row("F", -4, "cloud_infra")}).empty());
}

TEST(BreakdownGrouping, GroupOrder) {
    ModelBreakdownRow refund = row("refund", -20, std::nullopt, "R");
    refund.isCredit = true;
    // Trace: first is 3 + 4 = 7 and second is 4 + 3 = 7, and the tie keeps first ahead.
    // __ungrouped is 2 + 2 = 4, because the empty label joins the rows with no label. S is 1, R is
    // the -20 refund, and N is NaN, so the order runs 7, 7, 4, 1, -20, NaN.
    const Rows rows{
        row("a1", 3, std::nullopt, "first"),  refund,
        row("b1", 4, std::nullopt, "second"), row("a2", 4, std::nullopt, "first"),
        row("b2", 3, std::nullopt, "second"), row("u1", 2, std::nullopt, ""),
        row("u2", 2),                         withUsage(row("n", nan, std::nullopt, "N")),
        row("small", 1, std::nullopt, "S"),
    };
    const std::vector<BreakdownGroup> groups = makeLabelGroups(rows);
    // Equal totals keep the order their labels first appeared in; a negative total sorts after every
    // positive one, and a total that is no number after every number.
    EXPECT_EQ(idsOf(groups), (Ids{"first", "second", "__ungrouped", "S", "R", "N"}));
    EXPECT_EQ(groups[0].total, 7);
    EXPECT_EQ(groups[4].total, -20);
    EXPECT_TRUE(std::isnan(groups[5].total));
    // Equal amounts keep their input order; the empty label is the same group as none.
    EXPECT_EQ(modelsOf(groups[0].items), (Ids{"a2", "a1"}));
    EXPECT_EQ(modelsOf(groups[1].items), (Ids{"b1", "b2"}));
    EXPECT_EQ(modelsOf(groups[2].items), (Ids{"u1", "u2"}));
    EXPECT_EQ(groups[2].label, std::nullopt);
}

// Many rows whose amounts are mixed with NaNs: a comparator that is no strict weak order would let
// the sort run off its range or lose rows; the rows must come out whole and in order.
TEST(BreakdownGrouping, ManyNaNAmountsSortSafely) {
    Rows rows;
    // Every third row (i = 0, 3, … 198) has a NaN amount, 67 of 200. The rest cycle through 0 to
    // 16, and every row carries usage, so each one keeps a line even at zero.
    for (int i = 0; i < 200; ++i) {
        rows.push_back(withUsage(row("r" + std::to_string(i), i % 3 == 0 ? nan : static_cast<double>(i % 17))));
    }
    const std::vector<BreakdownGroup> groups = makeLabelGroups(rows);
    ASSERT_EQ(groups.size(), 1u);
    const auto& items = groups[0].items;
    ASSERT_EQ(items.size(), rows.size());
    // Every row from the first NaN onward must be NaN, and every row before it must be in
    // descending order.
    const auto firstNaN = std::find_if(items.begin(), items.end(), [](const auto& r) { return std::isnan(r.amount); });
    EXPECT_TRUE(std::all_of(firstNaN, items.end(), [](const auto& r) { return std::isnan(r.amount); }));
    EXPECT_TRUE(std::is_sorted(items.begin(), firstNaN, [](const auto& a, const auto& b) { return a.amount > b.amount; }));
}

TEST(BreakdownGrouping, CreditGroupsKeepFirstAppearanceAndInputOrder) {
    // Credit groups follow input and first-appearance order and ignore amounts, so p2's 9 stays
    // after p1's 1. The empty label goes into Credits along with no label, and the priced row
    // without a display value is skipped.
    const Rows rows{
        withDisplayValue(row("p1", 1, std::nullopt, "P")),
        withDisplayValue(row("c1", 0)),
        withDisplayValue(row("p2", 9, std::nullopt, "P")),
        withDisplayValue(row("c2", -3, std::nullopt, "")),
        row("priced", 4),
    };
    const std::vector<BreakdownGroup> groups = makeCreditGroups(rows);
    const std::vector<BreakdownGroup> expected{
        {.id = "credits:P", .label = "P", .items = {rows[0], rows[2]}, .total = 0},
        {.id = "credits:Credits", .label = "Credits", .items = {rows[1], rows[3]}, .total = 0},
    };
    EXPECT_EQ(groups, expected);
    EXPECT_TRUE(makeCreditGroups({row("priced", 4)}).empty());
    EXPECT_TRUE(makeCreditGroups({}).empty());
    EXPECT_TRUE(makeSurfaceSections({}).empty());
}

TEST(BreakdownGrouping, OtherLabelOnlyBesideLabelledGroups) {
    // Other is applied only when a labelled group stands beside the unlabelled one. A lone
    // __ungrouped group or an empty list comes back as given, and a labelled group is never
    // altered.
    const std::vector<BreakdownGroup> unlabelled{{.id = "__ungrouped", .items = {row("a", 1)}, .total = 1}};
    EXPECT_EQ(labelUngroupedAsOther(unlabelled), unlabelled);
    EXPECT_TRUE(labelUngroupedAsOther({}).empty());

    const std::vector<BreakdownGroup> mixed{{.id = "G", .label = "G", .total = 3},
                                            {.id = "__ungrouped", .total = 2}};
    const std::vector<BreakdownGroup> labelled = labelUngroupedAsOther(mixed);
    EXPECT_EQ(labelled[0], mixed[0]);
    EXPECT_EQ(labelled[1], (BreakdownGroup{.id = "__ungrouped", .label = "Other", .total = 2}));
}

}  // namespace
}  // namespace outlayer
