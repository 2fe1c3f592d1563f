#pragma once

#include "OutlayerKit/dashboard/ArcGaugeGeometry.h"

#include "Outlayer/widgets/ColorScale.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace outlayer {

// A half ring, open at the bottom, cut into coloured spans sized by their values, with a view of the
// caller's in the middle. Keeps a 2 : 1 shape inside whatever space it gets; holds no state beyond
// its inputs and handles no input.
class ArcGauge final : public QWidget {
    Q_OBJECT

public:
    // Span ids in drawing order, left to right over the top, their amounts and the colour table;
    // a span whose id the table lacks is drawn in the secondary foreground colour.
    struct Content : ColoredMarks {
        // Thickness of the band as a share of the outer radius.
        double bandRatio = 0.2;
        // The gap between two spans, in layout units along the middle of the band.
        double seamPoints = 3;
    };

    explicit ArcGauge(QWidget* parent = nullptr);
    explicit ArcGauge(Content content, QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }

    // The middle view. The gauge takes it as its child (deleting the one before), centres it 0.24 of
    // the radius above the circle's centre and keeps it within the band's inner chord at that height.
    void setLabel(QWidget* label);
    QWidget* label() const { return label_; }

    // The layout for a space of `size`.
    ArcGaugeGeometry geometryFor(QSizeF size) const;
    QColor spanColor(std::size_t index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width / 2; }
    QSize sizeHint() const override { return {300, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeLabel();

    Content content_;
    QPointer<QWidget> label_;
};

}  // namespace outlayer
