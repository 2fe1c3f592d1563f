#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace outlayer {

// How the panel title shows the month's spend: the figure alone, or with the balance.
class MenuBarDisplayMode {
public:
    enum Value : unsigned char { mtd, mtdAndBalance };

    constexpr MenuBarDisplayMode(Value value) noexcept : value_(value) {}
    constexpr Value value() const noexcept { return value_; }

    // "mtd" or "mtdAndBalance", as the settings keep it.
    std::string_view rawValue() const noexcept;
    // Exactly one of the two raw values (letter case counts); nothing for any other text.
    static std::optional<MenuBarDisplayMode> fromRawValue(std::string_view raw) noexcept;

    static const std::array<MenuBarDisplayMode, 2> allCases;

    friend constexpr bool operator==(MenuBarDisplayMode a, MenuBarDisplayMode b) noexcept {
        return a.value_ == b.value_;
    }

private:
    Value value_;
};

inline constexpr std::array<MenuBarDisplayMode, 2> MenuBarDisplayMode::allCases{MenuBarDisplayMode::mtd,
                                                                                  MenuBarDisplayMode::mtdAndBalance};

}  // namespace outlayer

template <>
struct std::hash<outlayer::MenuBarDisplayMode> {
    std::size_t operator()(outlayer::MenuBarDisplayMode mode) const noexcept { return mode.value(); }
};
