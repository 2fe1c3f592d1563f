#pragma once

#include "Outlayer/detail/RunwayTexts.h"
#include "OutlayerKit/wire/MtdSummary.h"

#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// The runway card of a provider's detail page: the seven-day burn per currency beside the runway.
struct RunwayCardValues {
    static constexpr const char* sectionLabel = "RUNWAY";

    struct BurnLine {
        std::string currency{};
        // "$1.20 / day", or "No recent spend".
        std::string text{};
        // No burn in the currency: drawn in the secondary style.
        bool muted = false;

        friend bool operator==(const BurnLine&, const BurnLine&) = default;
    };

    std::vector<BurnLine> burnLines{};
    // "BURN RATE", or "BURN RATE (BY CURRENCY)" under two lines or more.
    std::string burnCaption{};
    RunwayTexts runway{};

    static RunwayCardValues of(const MtdSummary& scopedSummary, const std::optional<std::string>& primaryCurrency,
                               const std::string& locale, RunwayTexts runway);

    friend bool operator==(const RunwayCardValues&, const RunwayCardValues&) = default;
};

}  // namespace outlayer
