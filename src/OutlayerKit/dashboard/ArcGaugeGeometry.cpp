#include "OutlayerKit/dashboard/ArcGaugeGeometry.h"

#include "OutlayerKit/dashboard/DonutGeometry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace outlayer {
namespace {

constexpr double degreesPerRadian = 57.29577951308232;
constexpr double labelLift = 0.24;

// Each amount's share of the sum, as the donut measures it; 0 for all when the sum is not positive.
std::vector<double> fractionsOf(const std::vector<std::pair<std::string, double>>& amounts, double innerRatio) {
    std::vector<double> result;
    result.reserve(amounts.size());
    for (const DonutGeometry::Slice& slice : DonutGeometry(amounts, innerRatio).slices) {
        result.push_back(slice.fraction);
    }
    return result;
}

}  // namespace

ArcGaugeGeometry ArcGaugeGeometry::make(double width, double height, const std::vector<std::pair<std::string, double>>& amounts,
                                        double bandRatio, double seamPoints) {
    ArcGaugeGeometry result;
    // The largest 2 : 1 frame inside the offer, centred in it.
    const double offeredWidth = width > 0 ? width : 0.0;
    const double offeredHeight = height > 0 ? height : 0.0;
    result.frameWidth = std::min(offeredWidth, offeredHeight * 2);
    result.frameHeight = result.frameWidth / 2;
    result.frameX = (offeredWidth - result.frameWidth) / 2;
    result.frameY = (offeredHeight - result.frameHeight) / 2;

    result.radius = std::min(result.frameHeight, result.frameWidth * 0.5);
    result.centerX = result.frameX + result.frameWidth / 2;
    result.centerY = result.frameY + result.radius;
    result.band = bandRatio * result.radius;
    result.middleRadius = result.radius - result.band / 2;

    const double inner = result.radius - result.band;
    const double lift = labelLift * result.radius;
    const double chord = 2 * std::sqrt(inner * inner - lift * lift);
    result.labelMaxWidth = chord > 0 ? chord : 0.0;
    result.labelCenterX = result.centerX;
    result.labelCenterY = result.centerY - lift;

    if (!(result.middleRadius > 0) || !std::isfinite(result.middleRadius)) {
        return result;
    }
    result.degreesPerPoint = degreesPerRadian / result.middleRadius;
    const double k = result.degreesPerPoint;
    const std::vector<ArcGaugeLayout::Span> spans =
        ArcGaugeLayout::spans(fractionsOf(amounts, 1 - bandRatio), 270, 180, seamPoints * k, result.band * k);
    result.marks.reserve(spans.size());
    for (const ArcGaugeLayout::Span& span : spans) {
        Mark mark;
        mark.shape = span.width() > squareLimitDegrees ? Mark::Shape::arc : Mark::Shape::square;
        mark.startDegrees = span.startDegrees;
        mark.endDegrees = span.endDegrees;
        mark.middleDegrees = span.middle();
        const double theta = (mark.middleDegrees - 90) / degreesPerRadian;
        mark.centerX = result.centerX + result.middleRadius * std::cos(theta);
        mark.centerY = result.centerY + result.middleRadius * std::sin(theta);
        result.marks.push_back(mark);
    }
    return result;
}

}  // namespace outlayer
