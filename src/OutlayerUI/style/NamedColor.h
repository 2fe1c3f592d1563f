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
    primary,    // the primary label colour
    tertiary,   // the tertiary label colour
    blue,
};

// "clear", "green", "orange", "red", "secondary", "primary", "tertiary", "blue".
std::string_view name(NamedColor color) noexcept;

}  // namespace outlayer
