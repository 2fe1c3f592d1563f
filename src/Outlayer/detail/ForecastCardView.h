#pragma once

#include "Outlayer/detail/ForecastCardValues.h"
#include "Outlayer/detail/SectionCard.h"

#include <string>

namespace outlayer {

// The forecast card of a provider's detail page: per currency the month's forecast, the change
// against last month, the bar of the forecast used and its percent.
class ForecastCardView final : public SectionCard {
    Q_OBJECT

public:
    ForecastCardView(const ForecastCardValues& values, const std::string& locale, QWidget* parent = nullptr);
};

}  // namespace outlayer
