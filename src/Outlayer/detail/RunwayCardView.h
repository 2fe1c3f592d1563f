#pragma once

#include "Outlayer/detail/RunwayCardValues.h"
#include "Outlayer/detail/SectionCard.h"

namespace outlayer {

// The runway card of a provider's detail page: the seven-day burn per currency beside how long the
// prepaid balance lasts.
class RunwayCardView final : public SectionCard {
    Q_OBJECT

public:
    explicit RunwayCardView(const RunwayCardValues& values, QWidget* parent = nullptr);
};

}  // namespace outlayer
