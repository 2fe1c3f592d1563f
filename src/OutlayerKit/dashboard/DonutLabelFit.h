#pragma once

#include <functional>
#include <vector>

namespace outlayer {

// The font size of one donut side label when the desktop's font is larger than the label's box was
// made for. All its lines share one size: it steps down from the natural size, as little as needed
// and never below a readable minimum, until every line fits the box. What is still too wide at the
// minimum is either the name, which is then cut at its end, or a figure line (amount and share,
// limit, balance), which is never cut but wraps at its spaces. Sizes are font points.
namespace DonutLabelFit {

// A line's width at a font size.
using LineWidth = std::function<double(double size)>;

// How far one step takes the size down.
inline constexpr double step = 0.25;
// No label gets smaller than this, whatever the desktop's font...
inline constexpr double readableFloor = 6.5;
// ...nor smaller than this share of its natural size, so a large desktop font stays large.
inline constexpr double smallestShare = 0.7;

// The smallest size a label of natural size `naturalSize` may step down to; never above the natural
// size itself.
double minimumSize(double naturalSize) noexcept;

// The size at which every line fits a box `width` wide, or the minimum when none does. A natural size
// that is not a positive number is kept as it is; a NaN width fits nothing.
double fontSize(const std::vector<LineWidth>& lines, double width, double naturalSize);

}  // namespace DonutLabelFit
}  // namespace outlayer
