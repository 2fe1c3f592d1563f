/*
 * Writes the notes about a month whose data has not finished loading, for one card or for a total.
 */
#include "OutlayerUI/notices/WindowCompleteness.h"

namespace outlayer::WindowCompleteness {

std::optional<std::string> cardNote(std::optional<bool> windowComplete, bool isRefreshing, bool needsAttention) {
    // Only an explicit false shows the card note; unknown, refreshing or attention-needing cards
    // show none.
    if (windowComplete != false || isRefreshing || needsAttention) {
        return std::nullopt;
    }
    return std::string(incompleteMonth);
}

std::optional<std::string> totalNote(std::optional<std::int64_t> incompleteCardCount) {
    if (!incompleteCardCount || *incompleteCardCount < 1) {
        return std::nullopt;
    }
    const std::string head =
        *incompleteCardCount == 1 ? "1 service hasn't" : std::to_string(*incompleteCardCount) + " services haven't";
    return head + " finished loading this month's data yet, so this total may be low.";
}

}  // namespace outlayer::WindowCompleteness
