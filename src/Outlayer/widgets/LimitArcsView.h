#pragma once

#include "Outlayer/popover/Segment.h"

#include "OutlayerUI/style/NamedColor.h"

#include <QPointF>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// A thin arc just inside the donut's ring along each slice whose card has a spend limit; its length
// is the share of the limit already spent. Drawn over the donut, it takes no pointer input.
class LimitArcsView final : public QWidget {
    Q_OBJECT

public:
    struct Content {
        std::vector<Segment> segments;
        QPointF center;
        double innerRadius = 0;
        std::optional<std::string> hoveredID;
        double lineWidth = 3;
        double gap = 3;
    };

    // One arc as drawn: clock degrees on the circle of `radius` around the centre.
    struct Arc {
        std::string id;
        double startDegrees = 0;
        double endDegrees = 0;
        double radius = 0;
        NamedColor tint = NamedColor::secondary;
        double opacity = 1;

        friend bool operator==(const Arc&, const Arc&) = default;
    };

    explicit LimitArcsView(QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }

    // The radius the arcs run on: inside the ring's inner edge by the gap and half a line.
    static double arcRadius(const Content& content) noexcept;
    // The inset kept at each end of a slice: half a line, the ring's seam and one more point.
    static double endInset(const Content& content) noexcept;
    // The arcs to draw, in segment order: none for a slice without a limit, without room or at 0%.
    static std::vector<Arc> arcs(const Content& content);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
};

}  // namespace outlayer
