#pragma once

#include "OutlayerUI/notices/SummaryStrip.h"

#include <QScrollArea>

#include <vector>

namespace outlayer {

// The month's spent, forecast and remaining amounts per currency in one line above the service
// list; it scrolls sideways when it is wider than the popover, under a plain wheel too.
class SummaryStripView final : public QScrollArea {
    Q_OBJECT

public:
    explicit SummaryStripView(QWidget* parent = nullptr);

    void setItems(const std::vector<SummaryStrip::Item>& items);
    const std::vector<SummaryStrip::Item>& items() const { return items_; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    std::vector<SummaryStrip::Item> items_;
};

}  // namespace outlayer
