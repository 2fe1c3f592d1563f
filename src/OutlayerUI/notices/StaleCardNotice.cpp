/*
 * Writes one notice about stale cards, choosing its ending by whether all are blocked, some were
 * ever updated, or none were.
 */
#include "OutlayerUI/notices/StaleCardNotice.h"

#include <algorithm>

namespace outlayer::StaleCardNotice {
namespace {

std::string listed(const std::vector<StaleCard>& cards) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < cards.size() && i < maxListed; ++i) {
        const StaleCard& card = cards[i];
        // A card without a day count was never updated and shows "never".
        entries.push_back(card.displayName + " (" + (card.days ? std::to_string(*card.days) + "d" : "never") + ")");
    }
    if (cards.size() > maxListed) {
        entries.push_back(std::to_string(cards.size() - maxListed) + " more");
    }
    // entries.front() needs a non-empty list, which text guarantees; five cards read "A (3d), B
    // (never), C (5d) and 2 more", the last entry joined with " and ".
    std::string list = entries.front();
    for (std::size_t i = 1; i < entries.size(); ++i) {
        list += (i + 1 == entries.size() ? " and " : ", ") + entries[i];
    }
    return list;
}

}  // namespace

std::optional<std::string> text(const std::optional<std::vector<StaleCard>>& staleCards, bool canRefresh) {
    if (!staleCards || staleCards->empty()) {
        return std::nullopt;
    }
    const auto& cards = *staleCards;
    if (std::all_of(cards.begin(), cards.end(), [](const StaleCard& card) { return card.blocked; })) {
        return "Not updated: " + listed(cards) + " — these can't connect — check them.";
    }
    // Checked after the all-blocked case, so a mix of blocked and unblocked cards gets the refresh
    // ending.
    if (std::any_of(cards.begin(), cards.end(), [](const StaleCard& card) { return card.days.has_value(); })) {
        return "Not updated: " + listed(cards) + " — refresh for the latest numbers.";
    }
    if (canRefresh) {
        return "No usage fetched yet — refresh to pull your data.";
    }
    return std::nullopt;
}

}  // namespace outlayer::StaleCardNotice
