#pragma once

#include "Outlayer/detail/ForecastBar.h"

#include <QWidget>

namespace outlayer {

// The forecast bar drawn: a faint capsule over the full width and, from the leading edge, a capsule
// in the palette's first colour as wide as the fraction of it. One accessible element, "Forecast
// used", valued by the percent text.
class ForecastBarView final : public QWidget {
    Q_OBJECT

public:
    explicit ForecastBarView(ForecastBar bar, QWidget* parent = nullptr);

    const ForecastBar& bar() const { return bar_; }
    // The filled capsule's width in a bar `width` wide.
    static double filledWidth(double width, double fraction);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ForecastBar bar_;
};

}  // namespace outlayer
