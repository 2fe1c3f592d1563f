#pragma once

#include "OutlayerKit/refresh/CardHealth.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// One run entry's final state, read as this version understands it.
class RunEntryOutcome {
public:
    enum class Case : unsigned char { needsAttention, unrecognized, succeeded, stillRefreshing };

    // How many outcomes of each case a run had.
    struct RunTally {
        std::int64_t checked = 0;
        std::int64_t needAttention = 0;
        std::int64_t unreadable = 0;
        std::int64_t stillRefreshing = 0;

        static RunTally of(const std::vector<RunEntryOutcome>& outcomes) noexcept;
        // Nothing needs attention, is unreadable or still refreshing; `checked` plays no part.
        bool isAllClear() const noexcept { return needAttention == 0 && unreadable == 0 && stillRefreshing == 0; }

        friend bool operator==(const RunTally&, const RunTally&) = default;
    };

    // `health` is failed or reauth.
    static RunEntryOutcome needsAttention(CardHealth health);
    static RunEntryOutcome unrecognized(std::string state);
    static RunEntryOutcome succeeded();
    static RunEntryOutcome stillRefreshing();

    // "refreshing" is still refreshing; otherwise by the card health of the status: failed and
    // reauth need attention, healthy succeeded, unknown is unrecognized ("no state" for none).
    static RunEntryOutcome fromStatus(const std::optional<std::string>& status);

    Case outcomeCase() const noexcept { return case_; }
    // needsAttention: the health; unknown otherwise.
    CardHealth health() const noexcept { return health_; }
    // unrecognized: the state text; empty otherwise.
    const std::string& state() const noexcept { return state_; }

    bool isNotSucceeded() const noexcept { return case_ != Case::succeeded; }

    friend bool operator==(const RunEntryOutcome&, const RunEntryOutcome&) = default;

private:
    RunEntryOutcome(Case outcomeCase, CardHealth health, std::string state)
        : case_(outcomeCase), health_(health), state_(std::move(state)) {}

    Case case_;
    CardHealth health_;
    std::string state_;
};

}  // namespace outlayer
