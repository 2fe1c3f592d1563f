#pragma once

#include <string_view>

namespace outlayer {

// A colour of the presentation values, by role; the views map each one to their palette.
enum class NamedColor : unsigned char {
    clear,      // draws nothing
    green,
    orange,
    red,
    secondary,  // the secondary label colour
};

// "clear", "green", "orange", "red", "secondary".
std::string_view name(NamedColor color) noexcept;

}  // namespace outlayer
