#pragma once

#include "OutlayerUI/health/DonutHealthLine.h"

#include <optional>
#include <string>
#include <variant>

namespace outlayer {

// The note under the donut's centre amount: the health line, or the forecast text.
struct DonutCenterNote {
    struct Forecast {
        std::string text;
        friend bool operator==(const Forecast&, const Forecast&) = default;
    };

    std::variant<DonutHealthLine, Forecast> value;

    // The health line, except that an up-to-date line gives way to the forecast when there is one.
    static DonutCenterNote of(const DonutHealthLine& line, const std::optional<std::string>& forecastText);

    friend bool operator==(const DonutCenterNote&, const DonutCenterNote&) = default;
};

}  // namespace outlayer
