#pragma once

#include "Outlayer/detail/BreakdownGrouping.h"
#include "OutlayerKit/wire/CurrencyMap.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerKit/wire/ProviderBreakdown.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// The burn rates and runway text the detail page hands to its breakdown section.
struct ServiceOperational {
    CurrencyMap burnRates{};
    // Shown unchanged.
    std::string runwayValue{};

    friend bool operator==(const ServiceOperational&, const ServiceOperational&) = default;
};

// What the breakdown section of a detail page shows: a header with the breakdown's label and the
// list/graph switch, then one block per currency, each a list of groups or a gauge with its legend.
class ServiceBreakdownSectionValues {
public:
    struct Inputs {
        ProviderBreakdown row{};
        std::optional<MtdSummary> scopedSummary{};
        // The month-to-date totals used without a scoped summary or with an empty one.
        CurrencyMap fallbackTotals{};
        bool isSubscription = false;
        std::optional<ServiceOperational> operational{};
        std::string locale{};
        std::optional<std::string> primaryCurrency{};
        // The persisted graph preference ("breakdownShowGraph").
        bool showGraph = false;

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    // The list/graph switch: what it shows and says (tooltip and accessibility label).
    struct Toggle {
        std::string symbol{};
        std::string help{};

        friend bool operator==(const Toggle&, const Toggle&) = default;
    };

    // One arc of the gauge: its identifier, its amount and the palette entry of its colour.
    struct Mark {
        std::string id{};
        double value{};
        std::size_t paletteIndex{};

        friend bool operator==(const Mark&, const Mark&) = default;
    };

    // One line of the gauge's legend. A usage-only row has no swatch colour and no share.
    struct LegendLine {
        std::string model{};
        std::optional<std::size_t> paletteIndex{};
        std::string displayName{};
        std::optional<std::string> usageDisplay{};
        std::string amountText{};
        std::string shareText{};

        friend bool operator==(const LegendLine&, const LegendLine&) = default;
    };

    struct GraphBlock {
        std::vector<Mark> marks{};
        // The hero amount in the gauge's centre: the month-to-date amount in the block's currency.
        double heroAmount{};
        std::optional<std::string> forecastLine{};
        std::optional<std::string> burnLine{};
        std::vector<LegendLine> legend{};

        friend bool operator==(const GraphBlock&, const GraphBlock&) = default;
    };

    struct SurfaceBlock {
        std::string id{};
        // The surface label in capitals, only when the block has more than one surface section.
        std::optional<std::string> header{};
        // Unlabelled groups already read "Other" beside labelled ones.
        std::vector<BreakdownGroup> groups{};

        friend bool operator==(const SurfaceBlock&, const SurfaceBlock&) = default;
    };

    struct ListBlock {
        std::vector<BreakdownGroup> creditGroups{};
        std::vector<SurfaceBlock> surfaces{};

        friend bool operator==(const ListBlock&, const ListBlock&) = default;
    };

    // One currency's block: graph mode exactly when `graph` is set.
    struct CurrencyBlock {
        std::string currency{};
        // The code above the block, only when the section has more than one currency.
        std::optional<std::string> codeHeader{};
        std::optional<GraphBlock> graph{};
        std::optional<ListBlock> list{};

        friend bool operator==(const CurrencyBlock&, const CurrencyBlock&) = default;
    };

    explicit ServiceBreakdownSectionValues(Inputs inputs);

    const Inputs& inputs() const noexcept { return inputs_; }

    // Whether some currency of the row's totals has two or more graph rows: the switch shows only
    // then, and graph mode needs it.
    static bool hasGraph(const ProviderBreakdown& row, const std::optional<std::string>& primaryCurrency);
    // The rows whose currency is exactly the code, in input order.
    static std::vector<ModelBreakdownRow> blockRows(const ProviderBreakdown& row, const std::string& currency);
    // The priced rows (no display value, amount above 0), largest first.
    static std::vector<ModelBreakdownRow> graphRows(const std::vector<ModelBreakdownRow>& blockRows);
    // The rows without a display value, without a positive amount, with a usage text; input order.
    static std::vector<ModelBreakdownRow> usageOnlyRows(const std::vector<ModelBreakdownRow>& blockRows);

    // The breakdown's label in capitals.
    std::string header() const;
    // The currencies that get a block: the row's totals' codes, the primary one first.
    std::vector<std::string> currencies() const;
    // None when no currency can show a graph.
    std::optional<Toggle> toggle() const;
    // "of $120.00 forecast" for a provider whose scoped forecast in the code is above 0.
    std::optional<std::string> forecastLine(const std::string& currency) const;
    // The month-to-date amount: from the scoped summary's `mtd` when it has entries, else the
    // fallback totals.
    double mtdAmount(const std::string& currency) const;
    // The burn text, "  ·  " and the runway value, for a provider with operational values.
    std::optional<std::string> burnLine(const std::string& currency) const;
    std::vector<CurrencyBlock> blocks() const;

private:
    GraphBlock graphBlock(const std::string& currency, const std::vector<ModelBreakdownRow>& rows,
                          const std::vector<ModelBreakdownRow>& priced) const;
    ListBlock listBlock(const std::vector<ModelBreakdownRow>& rows) const;

    Inputs inputs_;
};

}  // namespace outlayer
