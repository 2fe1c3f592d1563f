/*
 * Checks GroupBlockValues, which turns a breakdown group into an upper-cased header and display
 * rows, each with a value text, an optional usage prefix and a note.
 */
#include "Outlayer/detail/GroupBlockValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace outlayer {
namespace {

TEST(GroupBlock, HeaderOnlyForALabelledGroup) {
    EXPECT_EQ(GroupBlockValues::of(BreakdownGroup{.id = "g", .label = "Claude Opus"}, "en-US").header, "CLAUDE OPUS");
    // An unlabelled group has no header.
    EXPECT_EQ(GroupBlockValues::of(BreakdownGroup{.id = "__ungrouped"}, "en-US").header, std::nullopt);
}

TEST(GroupBlock, RowValue) {
    using Value = GroupBlockValues::Value;
    const ModelBreakdownRow base{.model = "m", .displayName = "Model", .amount = 5, .currency = "EUR"};
    auto with = [&](std::optional<std::string> displayValue, std::optional<std::string> tooltip) {
        ModelBreakdownRow r = base;
        r.displayValue = std::move(displayValue);
        r.valueTooltip = std::move(tooltip);
        return r;
    };
    // A tooltip replaces the value text with "?" and carries the tooltip along. Otherwise a
    // displayValue, even an empty one, is shown as written. With neither, the amount is formatted
    // in the row's own currency.
    const struct {
        ModelBreakdownRow row;
        Value value;
    } cases[] = {
        {with(std::nullopt, std::nullopt), {"€5.00", std::nullopt}},  // the row's own currency
        {with("Included", std::nullopt), {"Included", std::nullopt}},
        {with("", std::nullopt), {"", std::nullopt}},
        {with("Included", "Covered by the plan"), {"?", "Covered by the plan"}},
        {with(std::nullopt, "Estimated"), {"?", "Estimated"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupBlockValues::value(c.row, "en-US"), c.value) << c.value.text;
    }
}

TEST(GroupBlock, RowsKeepOrderUsageAndNotes) {
    // Rows keep the group's order. Usage text gains a middle-dot separator, and servedByNote
    // becomes the row's note.
    const BreakdownGroup group{
        .id = "g",
        .items = {{.model = "a", .displayName = "A", .amount = 2, .currency = "USD", .usageDisplay = "1.2M tokens",
                   .servedByNote = "Served by a partner"},
                  {.model = "b", .displayName = "B", .amount = 1, .currency = "USD"}},
    };
    const GroupBlockValues values = GroupBlockValues::of(group, "en-US");
    const std::vector<GroupBlockValues::Row> expected{
        {"a", "A", "1.2M tokens \u00B7 ", {"$2.00", std::nullopt}, "Served by a partner"},
        {"b", "B", std::nullopt, {"$1.00", std::nullopt}, std::nullopt},
    };
    EXPECT_EQ(values.rows, expected);
}

}  // namespace
}  // namespace outlayer
