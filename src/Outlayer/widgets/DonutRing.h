#pragma once

#include "OutlayerKit/dashboard/DonutRingGeometry.h"

#include "Outlayer/widgets/ColorScale.h"

#include <QWidget>

#include <string>
#include <vector>

namespace outlayer {

// The coloured ring of the spending donut and nothing else: one sector per slice, clockwise from
// the top, coloured by the slice's id, with a thin seam between neighbours. Centred in its space
// with the largest radius that fits; no labels, no hover, no state of its own, and it lets every
// pointer event through to the widgets below it.
class DonutRing final : public QWidget {
    Q_OBJECT

public:
    // Slice ids in drawing order, their amounts and the colour table; a slice whose id the table
    // lacks is drawn in the secondary foreground colour.
    struct Content : ColoredMarks {
        // Inner radius as a share of the outer.
        double innerRatio = 0.62;
        // The largest inset of one sector's edges, in layout units.
        double maxSeamInset = 1.5;
    };

    explicit DonutRing(QWidget* parent = nullptr);
    explicit DonutRing(Content content, QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }

    DonutRingGeometry geometryFor(QSizeF size) const;
    QColor sectorColor(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
};

}  // namespace outlayer
