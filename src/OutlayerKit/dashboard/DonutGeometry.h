#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace outlayer {

// The angular layout of one ring: a slice per (id, amount) in proportion to the amounts, the slice
// under a point, and the seam between neighbouring slices. Angles are degrees, 0 at the top of the
// ring, growing clockwise on screen (y grows downward); the first slice starts at 0.
struct DonutGeometry {
    struct Slice {
        std::string id;
        // The amount's share of the total; 0 when the total is not positive.
        double fraction = 0;
        // The slice covers [startDegrees, endDegrees).
        double startDegrees = 0;
        double endDegrees = 0;

        double middleDegrees() const noexcept { return (startDegrees + endDegrees) * 0.5; }

        friend bool operator==(const Slice&, const Slice&) = default;
    };

    // The largest seam inset, in points, the donut and ring widgets use.
    static constexpr double defaultSeamInset = 1.5;

    // One slice per pair, in input order.
    std::vector<Slice> slices;
    // The sum of all amounts, negative ones included.
    double total = 0;
    // Inner radius ÷ outer radius.
    double innerRatio = 0;

    // Slices of amount ÷ total, laid end to end from 0. Amounts whose sum overflows keep their
    // proportions; infinite amounts share the ring equally; a NaN amount leaves every slice empty.
    DonutGeometry(const std::vector<std::pair<std::string, double>>& amounts, double innerRatio);

    // The id of the slice under the point (x, y), given as an offset from the ring's centre in
    // points, for a ring of that outer radius; nothing off the ring. Both edges of the ring count
    // as on it. An angle no slice covers (the last slice ending just short of 360 by rounding) goes
    // to the last slice with a positive fraction.
    std::optional<std::string> sliceID(double x, double y, double outerRadius) const;

    // The inset with which a slice's sector is drawn so that a seam separates it from its
    // neighbours: at most `largestInset`, a quarter of the slice's arc along the inner edge, and a
    // quarter of its angle in degrees taken as points. `largestInset` for an empty slice or ring.
    static double seamInset(double fraction, double outerRadius, double innerRatio, double largestInset);
};

}  // namespace outlayer
