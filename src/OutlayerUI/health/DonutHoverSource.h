#pragma once

#include <optional>
#include <string>

namespace outlayer {

// What the pointer is over in a donut: a ring slice, a side label, or both.
struct DonutHoverSource {
    std::optional<std::string> ring;
    std::optional<std::string> label;

    // A hovered side label wins over the slice under the pointer.
    const std::optional<std::string>& current() const noexcept { return label ? label : ring; }
    // Clears the label only while it is still this one: a label hovered since stays.
    void endLabelHover(const std::string& id);

    friend bool operator==(const DonutHoverSource&, const DonutHoverSource&) = default;
};

}  // namespace outlayer
