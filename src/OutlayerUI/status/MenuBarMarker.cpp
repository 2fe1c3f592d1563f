/*
 * Chooses the panel's marker from the attention and update flags, and maps that marker to its
 * text-style glyph.
 */
#include "OutlayerUI/status/MenuBarMarker.h"

namespace outlayer {

MenuBarMarker MenuBarMarker::decide(bool needsAttention, bool updatePending) noexcept {
    if (needsAttention) {
        return warning;
    }
    return updatePending ? updateAvailable : none;
}

std::optional<std::string_view> MenuBarMarker::glyph() const noexcept {
    switch (value_) {
    case warning:
        return "\u26A0\uFE0E";
    case updateAvailable:
        return "\u2191\uFE0E";
    case none:
        break;
    }
    return std::nullopt;
}

}  // namespace outlayer
