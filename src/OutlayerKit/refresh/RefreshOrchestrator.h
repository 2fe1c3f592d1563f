#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/refresh/EntryPool.h"
#include "OutlayerKit/refresh/RefreshEvent.h"
#include "OutlayerKit/wire/EntryOutcome.h"
#include "OutlayerKit/wire/FetchEntry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace outlayer {

// One fetch run, from the vault to the fresh month-to-date figures.
class RefreshOrchestrator {
public:
    // Seconds on a monotonic clock: the run budget is measured with it, so setting the wall clock
    // back does not stretch a run.
    using Clock = std::function<double()>;
    // Waits between run-status reads; returns early, silently, when the token fires.
    using Sleep = std::function<void(double seconds, std::stop_token stopToken)>;
    // Called on the thread that reports the event (the run's, or a worker's); the run goes on when
    // it returns.
    using EventHandler = std::function<void(const RefreshEvent&)>;

    static constexpr std::int64_t defaultConcurrency = 5;
    static constexpr double defaultRunBudget = 900.0;
    static constexpr double statusPollInterval = 2.0;
    static double defaultNow();
    // Sleeps `seconds` (nothing for a negative or non-finite value); a fired token ends it early.
    static void defaultSleep(double seconds, std::stop_token stopToken);

    // The provider states that count as final for an entry the service fetches itself.
    static const std::set<std::string, std::less<>>& settledEntryStates();

    // ---- Credential and plan kinds this client supports ----

    enum class CredentialKindSupport : unsigned char { supported, notImplemented };

    static constexpr std::string_view unsupportedCredentialKindCode = "unsupported_credential_kind";
    static constexpr std::string_view unsupportedPlanKindCode = "unsupported_plan_kind";
    static constexpr std::array<std::string_view, 2> supportedSignedAuthKinds = {"qc_hmac_v1", "ovh_v1"};
    // Skip reasons that mean the card's OAuth grant changed during the run.
    static const std::set<std::string, std::less<>>& grantChangeReasons();
    // Skip reasons that mean the card needs a newer client.
    static const std::set<std::string, std::less<>>& clientLagCodes();

    // None counts as "vault_key"; the four kinds this client implements are matched exactly.
    static CredentialKindSupport credentialKindSupport(const std::optional<std::string>& kind);
    // A short description of the first part of the plan this client cannot run: its signing scheme,
    // judged first, then its program's steps; none when it can run all of it.
    static std::optional<std::string> firstUnsupportedPlanKind(const std::optional<JSONValue>& plan);
    // (card key, skip reason) of the outcomes skipped because their grant changed, in order.
    static std::vector<std::pair<std::string, std::string>> grantChangedCards(const std::vector<EntryOutcome>& outcomes);
    // One (card key, code) per outcome: the client-lag code it was skipped with, or none.
    static std::vector<std::pair<std::string, std::optional<std::string>>> clientLagUpdates(
        const std::vector<EntryOutcome>& outcomes);

    // ---- The run's parts ----

    struct QueuedSplit {
        // Pending entries routed "broker_queued": the service fetches them itself.
        std::vector<FetchEntry> queued;
        std::vector<FetchEntry> rest;
    };
    // Both lists keep the entries' order; entryStarted is reported for every queued entry.
    static QueuedSplit splitQueuedEntries(const std::vector<FetchEntry>& entries, const EventHandler& onEvent);

    struct PoolResult {
        std::vector<EntryOutcome> outcomes;
        // Entries were still waiting when the deadline passed.
        bool stopped = false;
    };
    // Runs the entries on min(entries, concurrency) workers (one when concurrency is not positive),
    // each taking the next entry until none is left or the deadline has passed on `clock`.
    static PoolResult runPool(const std::vector<FetchEntry>& entries, std::int64_t concurrency,
                              const EntryPool::Work& work, double deadline, const Clock& clock);

    // The outcome of an entry that is not run: its own state ("skipped" when it has none), its error
    // message, or its skip reason when the message is missing or empty.
    static EntryOutcome passThroughOutcome(const FetchEntry& entry);
    // The purpose of the plan's program, else of its first request; empty when neither has one.
    static std::string planPurpose(const std::optional<JSONValue>& plan);
    // The URL of the plan's first request.
    static std::optional<std::string> firstRequestURL(const std::optional<JSONValue>& plan);
    // The synthetic record of an entry that is skipped for `reason`.
    static JSONValue makeSkipRecord(const std::optional<JSONValue>& plan, std::string_view reason,
                                    std::string_view detail);
};

}  // namespace outlayer
