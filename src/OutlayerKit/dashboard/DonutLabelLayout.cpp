#include "OutlayerKit/dashboard/DonutLabelLayout.h"

#include "OutlayerKit/dashboard/NumberOrder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace outlayer {
namespace {

using Request = DonutLabelLayout::Request;
using Side = DonutLabelLayout::Side;

double radians(double degrees) noexcept { return degrees * std::numbers::pi / 180; }

// Right when the angle points right of the centre, straight up and down included (their cosines are
// tiny positive numbers); a NaN angle goes left.
Side sideOf(const Request& request) noexcept {
    return std::cos(radians(request.midDegrees)) >= 0 ? Side::right : Side::left;
}

// The height a column of labels takes. A single label has no gap, whatever the gap is.
double columnHeight(const std::vector<const Request*>& labels, double gap) noexcept {
    double sum = labels.size() > 1 ? static_cast<double>(labels.size() - 1) * gap : 0.0;
    for (const Request* label : labels) {
        sum += label->height;
    }
    return sum;
}

// Leaves out the least protected, then least important labels until the column fits the range; a
// left-out id takes every label carrying it along.
std::vector<const Request*> fitColumn(std::vector<const Request*> labels, double gap, double range,
                                      std::set<std::string>& droppedIDs) {
    std::vector<const Request*> dropOrder = labels;
    std::stable_sort(dropOrder.begin(), dropOrder.end(), [](const Request* a, const Request* b) {
        if (a->protection != b->protection) {
            return a->protection < b->protection;
        }
        return NumberOrder::ascending(a->priority, b->priority, NumberOrder::NaNPlace::first);
    });
    // Every label still in the column is at or after `next` in the drop order, so `next` stays in range.
    std::size_t next = 0;
    while (!labels.empty() && columnHeight(labels, gap) > range) {
        const std::string& id = dropOrder[next++]->id;
        droppedIDs.insert(id);
        std::erase_if(labels, [&id](const Request* label) { return label->id == id; });
    }
    return labels;
}

struct Anchored {
    const Request* request;
    double x;
    double y;
};

void placeColumn(const std::vector<const Request*>& labels, Side side, double centerX, double centerY,
                 double radius, double gap, double top, double bottom,
                 std::vector<DonutLabelLayout::Placement>& placements) {
    std::vector<Anchored> column;
    column.reserve(labels.size());
    for (const Request* label : labels) {
        const double angle = radians(label->midDegrees);
        column.push_back({label, centerX + radius * std::cos(angle), centerY + radius * std::sin(angle)});
    }
    std::stable_sort(column.begin(), column.end(), [](const Anchored& a, const Anchored& b) {
        return NumberOrder::ascending(a.y, b.y, NumberOrder::NaNPlace::last);
    });
    if (column.empty()) {
        return;
    }

    // Each label wants to sit level with its anchor; push down past the top and the label above,
    // then pull up past the bottom and the label below. fmax and fmin pass over a NaN anchor, so a
    // label without one still gets a place in the stack.
    const std::size_t count = column.size();
    std::vector<double> y(count);
    for (std::size_t i = 0; i < count; ++i) {
        y[i] = column[i].y;
    }
    const auto height = [&column](std::size_t i) { return column[i].request->height; };
    y[0] = std::fmax(y[0], top + height(0) / 2);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        y[i + 1] = std::fmax(y[i + 1], y[i] + (height(i) + height(i + 1)) / 2 + gap);
    }
    y[count - 1] = std::fmin(y[count - 1], bottom - height(count - 1) / 2);
    for (std::size_t i = count - 1; i > 0; --i) {
        y[i - 1] = std::fmin(y[i - 1], y[i] - (height(i - 1) + height(i)) / 2 - gap);
    }

    for (std::size_t i = 0; i < count; ++i) {
        placements.push_back({column[i].request->id, side, y[i], column[i].x, column[i].y});
    }
}

}  // namespace

DonutLabelLayout DonutLabelLayout::layout(const std::vector<Request>& requests, double centerX, double centerY,
                                          double radius, double gap, double top, double bottom) {
    DonutLabelLayout result;
    for (const Side side : {Side::left, Side::right}) {
        std::vector<const Request*> labels;
        for (const Request& request : requests) {
            if (sideOf(request) == side) {
                labels.push_back(&request);
            }
        }
        const std::vector<const Request*> kept = fitColumn(std::move(labels), gap, bottom - top, result.droppedIDs);
        placeColumn(kept, side, centerX, centerY, radius, gap, top, bottom, result.placements);
    }
    return result;
}

std::optional<DonutLabelLayout::Protection> DonutLabelLayout::protection(int rawValue) noexcept {
    switch (rawValue) {
        case 0:
            return Protection::none;
        case 1:
            return Protection::limit;
        case 2:
            return Protection::attention;
        default:
            return std::nullopt;
    }
}

}  // namespace outlayer
