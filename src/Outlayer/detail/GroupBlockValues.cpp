/*
 * Turns a BreakdownGroup into display values. The label, if any, becomes an upper-cased header,
 * and each item becomes a Row whose right-hand value is chosen by value().
 */
#include "Outlayer/detail/GroupBlockValues.h"

#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/text/UnicodeText.h"

namespace outlayer {

GroupBlockValues GroupBlockValues::of(const BreakdownGroup& group, const std::string& locale) {
    GroupBlockValues values;
    if (group.label) {
        values.header = UnicodeText::upperCased(*group.label);
    }
    for (const ModelBreakdownRow& row : group.items) {
        Row line{.model = row.model, .displayName = row.displayName, .value = value(row, locale),
                 .servedByNote = row.servedByNote};
        if (row.usageDisplay) {
            // For example, a usage of "1.2M tokens" becomes "1.2M tokens · ", drawn before the
            // value.
            line.usagePrefix = *row.usageDisplay + " \u00B7 ";
        }
        values.rows.push_back(std::move(line));
    }
    return values;
}

GroupBlockValues::Value GroupBlockValues::value(const ModelBreakdownRow& row, const std::string& locale) {
    // The tooltip wins even when a display value exists: the text becomes the "?" badge and the
    // tooltip becomes its explanation.
    if (row.valueTooltip) {
        return Value{.text = "?", .explanation = row.valueTooltip};
    }
    if (row.displayValue) {
        return Value{.text = *row.displayValue};
    }
    return Value{.text = Formatters::money(row.amount, row.currency, locale)};
}

}  // namespace outlayer
