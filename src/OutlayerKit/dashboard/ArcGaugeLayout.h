#pragma once

#include <vector>

namespace outlayer {

// Divides an arc among weighted segments: each gets a share in proportion to its weight, neighbours
// are a fixed gap apart, and none is thinner than a minimum width, so a tiny value stays visible.
// Angles are degrees and are never wrapped: a layout starting at 270 runs to 450.
namespace ArcGaugeLayout {

struct Span {
    double startDegrees = 0;
    double endDegrees = 0;

    double width() const noexcept { return endDegrees - startDegrees; }
    double middle() const noexcept { return (startDegrees + endDegrees) * 0.5; }

    // A NaN field makes two spans unequal.
    friend bool operator==(const Span&, const Span&) = default;
};

// One span per weight, in the order of the weights, laid end to end from `start` with `gap` between
// neighbours. A negative or NaN gap counts as 0, a negative or NaN minimum as 0, and the minimum never
// exceeds an equal share of the angle left after the gaps. When that angle is positive the spans
// cover [start, start + sweep] exactly; when the gaps take the whole sweep every span is a point.
std::vector<Span> spans(const std::vector<double>& weights, double start, double sweep, double gap,
                        double minimumSpan);

// The widths `spans` lays out: each segment's share of `available` in proportion to its weight, with
// the segments whose share falls below `minimum` lifted to exactly `minimum` and the rest shared
// again among the others (water-filling). The widths add up to `available`; the last one absorbs
// rounding.
//
// Weights are relative: a negative weight counts as 0, an infinite weight outweighs every finite one
// (infinite weights share the rest equally), and weights too large to add up are still shared in
// proportion. A NaN weight makes every segment an equal share.
std::vector<double> widths(const std::vector<double>& weights, double available, double minimum);

}  // namespace ArcGaugeLayout
}  // namespace outlayer
