#include "Outlayer/widgets/ColorScale.h"

#include <algorithm>
#include <iterator>

namespace outlayer {

QColor ColorScale::color(const std::string& id, const QColor& fallback) const {
    const auto found = std::find(domain.begin(), domain.end(), id);
    if (found == domain.end()) {
        return fallback;
    }
    const auto position = static_cast<std::size_t>(found - domain.begin());
    return position < range.size() ? range[position] : fallback;
}

std::vector<double> ColoredMarks::pairedValues() const {
    const std::size_t count = std::min(markIDs.size(), values.size());
    return {values.begin(), std::next(values.begin(), static_cast<std::ptrdiff_t>(count))};
}

QColor ColoredMarks::colorOf(std::size_t index, const QColor& fallback) const {
    return index < markIDs.size() ? colors.color(markIDs[index], fallback) : fallback;
}

}  // namespace outlayer
