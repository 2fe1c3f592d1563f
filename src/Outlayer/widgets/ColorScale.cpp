/*
 * Looks up the colours of marks by id, with a fallback whenever the id or its colour is missing.
 */
#include "Outlayer/widgets/ColorScale.h"

#include <algorithm>

namespace outlayer {

QColor ColorScale::color(const std::string& id, const QColor& fallback) const {
    // Linear search; a duplicate id takes the colour of its first position.
    const auto found = std::find(domain.begin(), domain.end(), id);
    if (found == domain.end()) {
        return fallback;
    }
    const auto position = static_cast<std::size_t>(found - domain.begin());
    return position < range.size() ? range[position] : fallback;
}

std::vector<std::pair<std::string, double>> ColoredMarks::amounts() const {
    // E.g. three ids and two values give two pairs.
    const std::size_t count = std::min(markIDs.size(), values.size());
    std::vector<std::pair<std::string, double>> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        result.emplace_back(markIDs[i], values[i]);
    }
    return result;
}

QColor ColoredMarks::colorOf(std::size_t index, const QColor& fallback) const {
    // An index past the ids falls back without consulting the table.
    return index < markIDs.size() ? colors.color(markIDs[index], fallback) : fallback;
}

}  // namespace outlayer
