#include "OutlayerKit/refresh/RunIssue.h"

namespace outlayer {

// Out of line: built inline, GCC's sanitizer builds warned of an uninitialized read in every caller.
RunIssue::ServerBaseline RunIssue::ServerBaseline::seen(std::optional<std::string> lastFetchedAt) {
    return ServerBaseline(Seen{std::move(lastFetchedAt)});
}

std::int64_t RunIssue::ServerBaseline::after() const noexcept {
    const auto* awaiting = std::get_if<AwaitingRead>(&value_);
    return awaiting != nullptr ? awaiting->after : 0;
}

std::optional<std::string> RunIssue::ServerBaseline::lastFetchedAt() const {
    const auto* seen = std::get_if<Seen>(&value_);
    return seen != nullptr ? seen->lastFetchedAt : std::nullopt;
}

RunIssue::RunIssue(CardHealth cardHealth, std::string text, ServerBaseline baseline)
    : health(cardHealth), message(std::move(text)), serverBaseline(std::move(baseline)) {}

RunIssue RunIssue::awaitingServerRead(std::int64_t after) const {
    return RunIssue(health, message, ServerBaseline::awaitingRead(after));
}

RunIssue::Map RunIssue::mergeAfterRun(const Map& previous, const std::set<std::string>& checkedKeys, const Map& fresh,
                                      bool replaceAll, const std::set<std::string>& refreshingKeys) {
    Map merged;
    if (!replaceAll) {
        for (const auto& [key, issue] : previous) {
            if (!checkedKeys.contains(key)) {
                merged.insert_or_assign(key, issue);
            }
        }
    }
    for (const auto& [key, issue] : fresh) {
        merged.insert_or_assign(key, issue);
    }
    // A card the service still works on keeps its earlier issue, never over a fresh one.
    for (const auto& [key, issue] : previous) {
        if (refreshingKeys.contains(key)) {
            merged.try_emplace(key, issue);
        }
    }
    return merged;
}

RunIssue::Map RunIssue::reconcile(const Map& issues, const std::vector<ProviderInfo>& providers,
                                  std::int64_t generation) {
    std::map<std::string, const ProviderInfo*> enabled;
    for (const ProviderInfo& provider : providers) {
        if (provider.enabled) {
            enabled.insert_or_assign(provider.cardKey(), &provider);
        }
    }
    Map kept;
    for (const auto& [key, issue] : issues) {
        const auto found = enabled.find(key);
        if (found == enabled.end()) {
            continue;
        }
        const std::optional<std::string>& lastFetchedAt = found->second->lastFetchedAt;
        if (!issue.serverBaseline.isAwaitingRead()) {
            if (issue.serverBaseline.lastFetchedAt() == lastFetchedAt) {
                kept.emplace(key, issue);
            }
            continue;
        }
        if (issue.serverBaseline.after() < generation) {
            // This load started after the issue was recorded: its time is the baseline from now on.
            kept.emplace(key, RunIssue(issue.health, issue.message, ServerBaseline::seen(lastFetchedAt)));
        } else {
            // The load may have started before the run ended; its data may predate the run.
            kept.emplace(key, issue);
        }
    }
    return kept;
}

}  // namespace outlayer
