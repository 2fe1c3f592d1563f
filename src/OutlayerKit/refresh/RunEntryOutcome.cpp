#include "OutlayerKit/refresh/RunEntryOutcome.h"

namespace outlayer {

RunEntryOutcome RunEntryOutcome::needsAttention(CardHealth health) { return {Case::needsAttention, health, {}}; }

RunEntryOutcome RunEntryOutcome::unrecognized(std::string state) {
    return {Case::unrecognized, CardHealth::unknown, std::move(state)};
}

RunEntryOutcome RunEntryOutcome::succeeded() { return {Case::succeeded, CardHealth::unknown, {}}; }

RunEntryOutcome RunEntryOutcome::stillRefreshing() { return {Case::stillRefreshing, CardHealth::unknown, {}}; }

RunEntryOutcome RunEntryOutcome::fromStatus(const std::optional<std::string>& status) {
    if (status && *status == "refreshing") {
        return stillRefreshing();
    }
    const CardHealth health = CardHealth::fromStatus(status);
    switch (health.value()) {
        case CardHealth::failed:
        case CardHealth::reauth:
            return needsAttention(health);
        case CardHealth::healthy:
            return succeeded();
        case CardHealth::unknown:
            break;
    }
    return unrecognized(status.value_or("no state"));
}

RunEntryOutcome::RunTally RunEntryOutcome::RunTally::of(const std::vector<RunEntryOutcome>& outcomes) noexcept {
    RunTally tally;
    tally.checked = static_cast<std::int64_t>(outcomes.size());
    for (const RunEntryOutcome& outcome : outcomes) {
        switch (outcome.outcomeCase()) {
            case Case::needsAttention: ++tally.needAttention; break;
            case Case::unrecognized: ++tally.unreadable; break;
            case Case::stillRefreshing: ++tally.stillRefreshing; break;
            case Case::succeeded: break;
        }
    }
    return tally;
}

}  // namespace outlayer
