/*
 * Decides whether a card that was skipped on purpose shows its last error as a quiet note, and
 * picks the first present of two optional texts.
 */
#include "OutlayerUI/status/QuietCardNote.h"

namespace outlayer::QuietCardNote {
namespace {

bool isFilled(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::optional<std::string> text(const std::optional<std::string>& lastStatus,
                                 const std::optional<std::string>& lastError,
                                 const std::optional<std::string>& lastSkipReason, bool isRefreshing,
                                 bool needsAttention) {
    // An absent status compares unequal to "skipped", so it yields none like any other status.
    if (lastStatus != "skipped" || !isFilled(lastSkipReason) || !isFilled(lastError) || isRefreshing ||
        needsAttention) {
        return std::nullopt;
    }
    return lastError;
}

std::string firstAvailable(const std::optional<std::string>& first, const std::optional<std::string>& second,
                           const std::string& fallback) {
    // Presence alone decides here: an empty first string still wins over the second.
    return first.value_or(second.value_or(fallback));
}

}  // namespace outlayer::QuietCardNote
