#include "OutlayerUI/config/PastedText.h"

#include <array>

namespace outlayer::PastedText {
namespace {

// Line breaks are grapheme clusters of their own (only CR LF joins two of them), so a character that
// starts with one is exactly a run of these scalars: trimming scalars trims whole characters.
constexpr std::array<std::string_view, 7> lineBreaks = {
    "\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9",
};

std::size_t leadingBreakLength(std::string_view text) noexcept {
    for (std::string_view lineBreak : lineBreaks) {
        if (text.starts_with(lineBreak)) {
            return lineBreak.size();
        }
    }
    return 0;
}

std::size_t trailingBreakLength(std::string_view text) noexcept {
    for (std::string_view lineBreak : lineBreaks) {
        if (text.ends_with(lineBreak)) {
            return lineBreak.size();
        }
    }
    return 0;
}

}  // namespace

std::string trim(std::string_view text) {
    while (const std::size_t length = leadingBreakLength(text)) {
        text.remove_prefix(length);
    }
    while (const std::size_t length = trailingBreakLength(text)) {
        text.remove_suffix(length);
    }
    return std::string(text);
}

}  // namespace outlayer::PastedText
