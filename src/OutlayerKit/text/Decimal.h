#pragma once

#include <charconv>
#include <concepts>
#include <string>

namespace outlayer {

// An integer in decimal digits, with a leading "-" when negative; never follows the C locale.
template <std::integral Integer>
std::string decimal(Integer value) {
    // Room for every 64-bit integer and its sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

}  // namespace outlayer
