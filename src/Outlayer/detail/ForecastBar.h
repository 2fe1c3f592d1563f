#pragma once

#include "OutlayerKit/money/PercentLabel.h"

#include <string>

namespace outlayer {

// The thin bar of the share of the forecast already spent. It draws `fraction` as given; callers pass
// it already limited to 0…1.
struct ForecastBar {
    double fraction{};

    static constexpr double height = 6;
    static constexpr const char* accessibilityLabel = "Forecast used";

    std::string accessibilityValue() const { return PercentLabel::text(fraction); }

    friend bool operator==(const ForecastBar&, const ForecastBar&) = default;
};

}  // namespace outlayer
