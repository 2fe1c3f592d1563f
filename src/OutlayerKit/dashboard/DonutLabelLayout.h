#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace outlayer {

// Where the spending donut's side labels go: a column left and right of the ring, each label as close
// as it can be to the height of its slice, none overlapping another, none outside the vertical range,
// and the least important left out when a column has no room for all of them.
struct DonutLabelLayout {
    enum class Side { left, right };

    // A higher protection keeps a label longer, whatever its priority. Ordered by raw value.
    enum class Protection : int { none = 0, limit = 1, attention = 2 };

    struct Request {
        std::string id;
        // The slice's middle angle in degrees: 0 points right of the centre and angles grow
        // clockwise on screen (y grows downward), so −90 is straight up and 90 straight down.
        double midDegrees = 0;
        double height = 0;
        // A larger priority keeps the label longer when room runs out.
        double priority = 0;
        Protection protection = Protection::none;

        friend bool operator==(const Request&, const Request&) = default;
    };

    struct Placement {
        std::string id;
        Side side = Side::right;
        // The label's vertical centre, in the view's coordinates.
        double y = 0;
        // The anchor on the ring's outer edge at the slice's middle angle; the leader line joins it
        // to the label.
        double arcX = 0;
        double arcY = 0;

        friend bool operator==(const Placement&, const Placement&) = default;
    };

    // The left column's labels, then the right column's, each from top to bottom.
    std::vector<Placement> placements;
    std::set<std::string> droppedIDs;

    friend bool operator==(const DonutLabelLayout&, const DonutLabelLayout&) = default;

    // `requests` in slice order; the ring's centre and outer radius; the gap between neighbouring
    // labels; the vertical range from `top` to `bottom` (top ≤ bottom). A label whose angle
    // is NaN goes left and, its anchor being unknown, to the bottom of its column. A NaN priority
    // counts as the lowest of all.
    static DonutLabelLayout layout(const std::vector<Request>& requests, double centerX, double centerY,
                                   double radius, double gap, double top, double bottom);

    static constexpr int rawValue(Protection protection) noexcept { return static_cast<int>(protection); }
    // The protection of raw value 0, 1 or 2; nothing for any other value.
    static std::optional<Protection> protection(int rawValue) noexcept;
};

}  // namespace outlayer
