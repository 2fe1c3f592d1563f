#pragma once

#include <QColor>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace outlayer {

// A colour table keyed by id, as the ring and the gauge take it: the colour at the position of the
// first domain entry equal to the id; `fallback` when the domain lacks the id or the range is too
// short to hold that position.
struct ColorScale {
    std::vector<std::string> domain;
    std::vector<QColor> range;

    QColor color(const std::string& id, const QColor& fallback) const;
};

// What the ring and the gauge draw: ids in drawing order, their amounts and the colour table.
struct ColoredMarks {
    std::vector<std::string> markIDs;
    // Parallel to `markIDs`; extra entries of either list are ignored.
    std::vector<double> values;
    ColorScale colors;

    // Each id with its value, in order: as many pairs as the shorter list holds.
    std::vector<std::pair<std::string, double>> amounts() const;
    // The colour of mark `index`; `fallback` when the table has none for its id.
    QColor colorOf(std::size_t index, const QColor& fallback) const;
};

}  // namespace outlayer
