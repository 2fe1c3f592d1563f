/*
 * Turns the section's inputs into plain data, without any widgets. Static helpers filter a
 * provider's model rows to one currency, then split them into priced rows for a gauge and
 * usage-only rows for its legend. `blocks()` walks the currencies (primary first) and chooses
 * graph or list per currency. `graphBlock` adds the hero amount, forecast and burn captions, the
 * arcs, and a legend with percentage shares. `listBlock` passes the grouping on to the breakdown
 * grouping helpers. `hasGraph` uses the same filters as `blocks()`, so the switch appears exactly
 * when at least one currency could draw a gauge.
 */
#include "Outlayer/detail/ServiceBreakdownSectionValues.h"

#include "Outlayer/detail/DetailFigures.h"
#include "OutlayerKit/money/CurrencyMath.h"
#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/money/PercentLabel.h"
#include "OutlayerKit/text/UnicodeText.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace outlayer {

ServiceBreakdownSectionValues::ServiceBreakdownSectionValues(Inputs inputs) : inputs_(std::move(inputs)) {}

// For example, totals in USD and EUR, where USD has two rows with positive amounts and no display
// value, give true even if EUR has none.
bool ServiceBreakdownSectionValues::hasGraph(const ProviderBreakdown& row,
                                             const std::optional<std::string>& primaryCurrency) {
    const std::vector<std::string> codes = CurrencyMath::orderedCurrencies(row.totals, primaryCurrency);
    return std::any_of(codes.begin(), codes.end(),
                       [&](const std::string& code) { return graphRows(blockRows(row, code)).size() > 1; });
}

std::vector<ModelBreakdownRow> ServiceBreakdownSectionValues::blockRows(const ProviderBreakdown& row,
                                                                        const std::string& currency) {
    std::vector<ModelBreakdownRow> rows;
    // Matching is exact string equality on the currency code.
    std::copy_if(row.modelBreakdown.begin(), row.modelBreakdown.end(), std::back_inserter(rows),
                 [&](const ModelBreakdownRow& r) { return r.currency == currency; });
    return rows;
}

std::vector<ModelBreakdownRow> ServiceBreakdownSectionValues::graphRows(const std::vector<ModelBreakdownRow>& blockRows) {
    std::vector<ModelBreakdownRow> rows;
    std::copy_if(blockRows.begin(), blockRows.end(), std::back_inserter(rows),
                 [](const ModelBreakdownRow& r) { return !r.displayValue && r.amount > 0; });
    // Every amount here is above 0, so no NaN takes part in the comparison.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ModelBreakdownRow& a, const ModelBreakdownRow& b) { return a.amount > b.amount; });
    return rows;
}

std::vector<ModelBreakdownRow> ServiceBreakdownSectionValues::usageOnlyRows(
    const std::vector<ModelBreakdownRow>& blockRows) {
    std::vector<ModelBreakdownRow> rows;
    std::copy_if(blockRows.begin(), blockRows.end(), std::back_inserter(rows), [](const ModelBreakdownRow& r) {
        // `!(r.amount > 0)` is the exact complement of the priced test, including NaN. A row
        // without a display value therefore lands in at most one of the two lists, and rows with a
        // display value in neither.
        return !r.displayValue && !(r.amount > 0) && r.usageDisplay.has_value();
    });
    return rows;
}

std::string ServiceBreakdownSectionValues::header() const {
    return UnicodeText::upperCased(inputs_.row.breakdownLabel);
}

std::vector<std::string> ServiceBreakdownSectionValues::currencies() const {
    return CurrencyMath::orderedCurrencies(inputs_.row.totals, inputs_.primaryCurrency);
}

std::optional<ServiceBreakdownSectionValues::Toggle> ServiceBreakdownSectionValues::toggle() const {
    if (!hasGraph(inputs_.row, inputs_.primaryCurrency)) {
        return std::nullopt;
    }
    // The Toggle is constructed in place so its fields can be set through the optional.
    std::optional<Toggle> result(std::in_place);
    // The symbol and help name the mode a click switches to: while the graph shows, the button
    // offers the list.
    if (inputs_.showGraph) {
        result->symbol = "list.bullet";
        result->help = "Show the breakdown list";
    } else {
        result->symbol = "chart.pie";
        result->help = "Show the breakdown graph";
    }
    return result;
}

std::optional<std::string> ServiceBreakdownSectionValues::forecastLine(const std::string& currency) const {
    // Subscriptions never get a forecast line, and neither does an item without a scoped summary.
    if (inputs_.isSubscription || !inputs_.scopedSummary) {
        return std::nullopt;
    }
    const double forecast = CurrencyMath::amount(inputs_.scopedSummary->forecast, currency);
    // Zero, negative and NaN forecasts all produce no line.
    if (!(forecast > 0)) {
        return std::nullopt;
    }
    return "of " + Formatters::money(forecast, currency, inputs_.locale) + " forecast";
}

double ServiceBreakdownSectionValues::mtdAmount(const std::string& currency) const {
    // An empty `mtd` map counts as absent: for example, a scoped summary with no entries falls
    // back to `fallbackTotals`.
    const bool scoped = inputs_.scopedSummary && !inputs_.scopedSummary->mtd.empty();
    return CurrencyMath::amount(scoped ? inputs_.scopedSummary->mtd : inputs_.fallbackTotals, currency);
}

std::optional<std::string> ServiceBreakdownSectionValues::burnLine(const std::string& currency) const {
    // Unlike the forecast, a zero burn rate still yields a line. Only subscriptions and a missing
    // operational value suppress it.
    if (inputs_.isSubscription || !inputs_.operational) {
        return std::nullopt;
    }
    const double burn = CurrencyMath::amount(inputs_.operational->burnRates, currency);
    return DetailFigures::burnRateText(burn, currency, inputs_.locale) + "  \u00B7  " + inputs_.operational->runwayValue;
}

std::vector<ServiceBreakdownSectionValues::CurrencyBlock> ServiceBreakdownSectionValues::blocks() const {
    const std::vector<std::string> codes = currencies();
    std::vector<CurrencyBlock> result;
    for (const std::string& code : codes) {
        CurrencyBlock block{.currency = code};
        // With a single currency, no code is shown above the block.
        if (codes.size() > 1) {
            block.codeHeader = code;
        }
        const std::vector<ModelBreakdownRow> rows = blockRows(inputs_.row, code);
        const std::vector<ModelBreakdownRow> priced = graphRows(rows);
        // The choice is per block: a currency with one priced row or none stays a list.
        if (inputs_.showGraph && priced.size() > 1) {
            block.graph = graphBlock(code, rows, priced);
        } else {
            block.list = listBlock(rows);
        }
        result.push_back(std::move(block));
    }
    return result;
}

ServiceBreakdownSectionValues::GraphBlock ServiceBreakdownSectionValues::graphBlock(
    const std::string& currency, const std::vector<ModelBreakdownRow>& rows,
    const std::vector<ModelBreakdownRow>& priced) const {
    // The hero amount is the month-to-date total for the currency, not the sum of the priced rows.
    GraphBlock graph{.heroAmount = mtdAmount(currency), .forecastLine = forecastLine(currency),
                     .burnLine = burnLine(currency)};
    // The shares are fractions of this sum of priced amounts only. Usage-only rows add nothing to
    // it.
    double total = 0;
    for (const ModelBreakdownRow& row : priced) {
        total += row.amount;
    }
    const auto legendLine = [&](const ModelBreakdownRow& row, std::optional<std::size_t> paletteIndex,
                                std::string share) {
        return LegendLine{.model = row.model,
                          .paletteIndex = paletteIndex,
                          .displayName = row.displayName,
                          .usageDisplay = row.usageDisplay,
                          .amountText = Formatters::money(row.amount, currency, inputs_.locale),
                          .shareText = std::move(share)};
    };
    // For example, priced amounts 30 and 10 give total 40: marks "0" and "1" with palette indices
    // 0 and 1, and shares 0.75 and 0.25 passed to `PercentLabel::text`.
    for (std::size_t i = 0; i < priced.size(); ++i) {
        graph.marks.push_back(Mark{.id = std::to_string(i), .value = priced[i].amount, .paletteIndex = i});
        graph.legend.push_back(legendLine(priced[i], i, PercentLabel::text(total > 0 ? priced[i].amount / total : 0)));
    }
    // Usage-only rows follow the priced ones, with no palette index (so no swatch colour) and an
    // empty share.
    for (const ModelBreakdownRow& row : usageOnlyRows(rows)) {
        graph.legend.push_back(legendLine(row, std::nullopt, ""));
    }
    return graph;
}

ServiceBreakdownSectionValues::ListBlock ServiceBreakdownSectionValues::listBlock(
    const std::vector<ModelBreakdownRow>& rows) const {
    ListBlock list{.creditGroups = makeCreditGroups(rows)};
    std::vector<BreakdownSurfaceSection> sections = makeSurfaceSections(rows);
    for (BreakdownSurfaceSection& section : sections) {
        // Ungrouped rows are labelled "Other" before storage, so the view draws the groups as
        // given.
        SurfaceBlock surface{.id = section.id, .groups = labelUngroupedAsOther(std::move(section.groups))};
        // A lone surface section gets no header even when it has a label.
        if (sections.size() > 1 && section.label) {
            surface.header = UnicodeText::upperCased(*section.label);
        }
        list.surfaces.push_back(std::move(surface));
    }
    return list;
}

}  // namespace outlayer
