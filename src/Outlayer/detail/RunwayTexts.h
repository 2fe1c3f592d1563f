#pragma once

#include "OutlayerKit/money/RunwayInfo.h"

#include <string>

namespace outlayer {

// The runway card's two lines; its `value` is also the runway shown beside the burn in the gauge.
struct RunwayTexts {
    std::string value{};
    std::string caption{};
    // Pay-as-you-go and the dash are drawn in the secondary style.
    bool muted = false;

    // `balanceLabel` is the item's balance as `BalanceLabel::text` writes it in the display locale
    // ("—" without a balance or amount).
    static RunwayTexts of(const RunwayInfo& info, const std::string& balanceLabel);
    // "prepaid balance" for the dash, else the label followed by " balance".
    static std::string balanceCaption(const std::string& balanceLabel);
    // "1 day left", "3 days left"; half a day rounds up, and less than one reads "0 days left".
    static std::string daysLeft(double days);

    friend bool operator==(const RunwayTexts&, const RunwayTexts&) = default;
};

}  // namespace outlayer
