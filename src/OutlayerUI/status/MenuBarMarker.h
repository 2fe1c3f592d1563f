#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace outlayer {

// The glyph before the panel's amount: none, a warning or an available update.
class MenuBarMarker {
public:
    enum Value : unsigned char { none, warning, updateAvailable };

    constexpr MenuBarMarker(Value value) noexcept : value_(value) {}  // NOLINT: a case is a marker

    // A card needing attention wins over a pending update.
    static MenuBarMarker decide(bool needsAttention, bool updatePending) noexcept;

    constexpr Value value() const noexcept { return value_; }
    // "⚠" or "↑", each with the text presentation selector U+FE0E; none for `none`.
    std::optional<std::string_view> glyph() const noexcept;

    friend constexpr bool operator==(MenuBarMarker, MenuBarMarker) noexcept = default;

private:
    Value value_;
};

}  // namespace outlayer

template <>
struct std::hash<outlayer::MenuBarMarker> {
    std::size_t operator()(outlayer::MenuBarMarker marker) const noexcept { return marker.value(); }
};
