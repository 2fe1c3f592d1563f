#pragma once

#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/wire/SpendLimit.h"

#include <QWidget>

#include <vector>

namespace outlayer {

// The account's limit cards under the root donut, one compact row each: the level's symbol in its
// tint, the service's name (cut at the tail) and "near limit, 85%".
class LimitStripView final : public QWidget {
    Q_OBJECT

public:
    LimitStripView(std::vector<LimitCard> cards, std::vector<ServiceItem> items, QWidget* parent = nullptr);

    const std::vector<LimitCard>& cards() const { return cards_; }

private:
    std::vector<LimitCard> cards_;
    std::vector<ServiceItem> items_;
};

}  // namespace outlayer
