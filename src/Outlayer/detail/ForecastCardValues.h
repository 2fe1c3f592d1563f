#pragma once

#include "Outlayer/detail/ForecastBar.h"
#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/wire/CurrencyMap.h"
#include "OutlayerKit/wire/MtdSummary.h"

#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// The forecast card of a provider's detail page: per currency the month-end forecast, how much of it
// is used, and how it compares with last month.
struct ForecastCardValues {
    static constexpr const char* sectionLabel = "FORECAST";

    // "12% vs April" with an up or down arrow, drawn icon first.
    struct ChangeLabel {
        std::string title{};
        std::string symbol{};

        friend bool operator==(const ChangeLabel&, const ChangeLabel&) = default;
    };

    struct Block {
        std::string currency{};
        double forecast{};
        // The code beside the amount, only when the card has more than one currency.
        std::optional<std::string> codeText{};
        std::optional<ChangeLabel> change{};
        ForecastBar bar{};
        // "40% of forecast used".
        std::string usedText{};

        friend bool operator==(const Block&, const Block&) = default;
    };

    std::vector<Block> blocks{};

    // `mtdTotals` is the page's month-to-date map; `now` names last month in the change label.
    static ForecastCardValues of(const MtdSummary& scopedSummary, const CurrencyMap& mtdTotals,
                                 const std::optional<std::string>& primaryCurrency, Formatters::TimePoint now);
    // (spent + credits) ÷ forecast within 0…1; 0 without a positive forecast or for a result that is
    // no number.
    static double usedFraction(double forecast, double spent, double credits) noexcept;
    // None when either figure is not above 0 or the two are equal.
    static std::optional<ChangeLabel> changeLabel(double previous, double forecast, Formatters::TimePoint now);

    friend bool operator==(const ForecastCardValues&, const ForecastCardValues&) = default;
};

}  // namespace outlayer
