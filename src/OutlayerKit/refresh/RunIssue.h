#pragma once

#include "OutlayerKit/refresh/CardHealth.h"
#include "OutlayerKit/wire/ProviderInfo.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace outlayer {

// The problem the last run reported for a card, kept until the service's own data shows that the
// card was fetched again.
struct RunIssue {
    // How to tell that the service has moved past the issue.
    class ServerBaseline {
    public:
        // Recorded at display generation `after`; no dashboard read started after it seen yet.
        static ServerBaseline awaitingRead(std::int64_t after) { return ServerBaseline(AwaitingRead{after}); }
        // A read that started after the issue showed this last fetch time (none when it had none).
        static ServerBaseline seen(std::optional<std::string> lastFetchedAt);

        bool isAwaitingRead() const noexcept { return std::holds_alternative<AwaitingRead>(value_); }
        // awaitingRead: the generation; 0 otherwise.
        std::int64_t after() const noexcept;
        // seen: the last fetch time; none otherwise.
        std::optional<std::string> lastFetchedAt() const;

        friend bool operator==(const ServerBaseline&, const ServerBaseline&) = default;

    private:
        struct AwaitingRead {
            std::int64_t after;
            friend bool operator==(const AwaitingRead&, const AwaitingRead&) = default;
        };
        struct Seen {
            std::optional<std::string> lastFetchedAt;
            friend bool operator==(const Seen&, const Seen&) = default;
        };
        // One constructor per alternative: moving a whole variant in made GCC's sanitizer builds
        // warn of an uninitialized read.
        explicit ServerBaseline(AwaitingRead value) : value_(value) {}
        explicit ServerBaseline(Seen value) : value_(std::move(value)) {}

        std::variant<AwaitingRead, Seen> value_;
    };

    // Issues by provider card key.
    using Map = std::map<std::string, RunIssue>;

    CardHealth health;
    std::string message;
    ServerBaseline serverBaseline;

    // A new issue awaits a read after generation 0.
    RunIssue(CardHealth cardHealth, std::string text, ServerBaseline baseline = ServerBaseline::awaitingRead(0));

    // The same issue, awaiting a read after generation `after`.
    RunIssue awaitingServerRead(std::int64_t after) const;

    // After a run: still-refreshing cards keep what they had (unless a fresh issue was made for
    // them); with `replaceAll` only fresh issues remain, otherwise the checked cards' issues are
    // replaced by the fresh ones and the others kept.
    static Map mergeAfterRun(const Map& previous, const std::set<std::string>& checkedKeys, const Map& fresh,
                             bool replaceAll, const std::set<std::string>& refreshingKeys);

    // After a dashboard load of display generation `generation`: drops issues of cards that are gone
    // or disabled, or whose last fetch time moved since it was seen; records the time for issues
    // from before this load.
    static Map reconcile(const Map& issues, const std::vector<ProviderInfo>& providers, std::int64_t generation);

    friend bool operator==(const RunIssue&, const RunIssue&) = default;
};

}  // namespace outlayer
