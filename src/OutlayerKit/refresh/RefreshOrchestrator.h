#pragma once

#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/ForwardRequest.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/HTTPTransport.h"
#include "OutlayerKit/oauth/OAuthBrokerClient.h"
#include "OutlayerKit/oauth/OAuthError.h"
#include "OutlayerKit/oauth/OAuthResolver.h"
#include "OutlayerKit/refresh/EntryPool.h"
#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/refresh/RefreshEvent.h"
#include "OutlayerKit/refresh/RefreshResult.h"
#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/VaultDocument.h"
#include "OutlayerKit/wire/EntryOutcome.h"
#include "OutlayerKit/wire/FetchEntry.h"
#include "OutlayerKit/wire/FetchRunStatus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace outlayer {

class RefreshOrchestrator;

namespace detail {

// Makes the orchestrator open vaults sealed with as few as `minimumIterations`. Only tests and
// benchmarks take another floor: they cannot pay the real key derivation in every run.
void useVaultIterationFloor(RefreshOrchestrator& orchestrator, std::int64_t minimumIterations);

}  // namespace detail

// One fetch run, from the vault to the fresh month-to-date figures: read and open the vault, open
// the run, fetch the entries on a bounded pool of workers within the run budget (entries the
// service fetches itself are only reported), submit each entry's responses, finalize the run, wait
// for its status and read the summary. Built for one run; the clients it builds are shared by the
// run's workers.
//
// Failures of single entries never end a run: they become response records and outcomes. Only the
// vault, the run's creation, its finalization and the run budget end it, with RefreshFatalError.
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

    // How one entry's credential was resolved.
    struct CredentialResolution {
        // The secret the entry's requests are signed with: a vault key or an OAuth access token.
        struct Credential {
            std::string secret;
            friend bool operator==(const Credential&, const Credential&) = default;
        };
        // The entry is not fetched: a machine reason and a sentence.
        struct Skip {
            std::string reason;
            std::string detail;
            friend bool operator==(const Skip&, const Skip&) = default;
        };
        // No usable credential exists.
        struct MissingCredentials {
            std::string detail;
            friend bool operator==(const MissingCredentials&, const MissingCredentials&) = default;
        };
        // Obtaining an OAuth access token failed.
        struct OAuthFailure {
            OAuthError error;
            friend bool operator==(const OAuthFailure&, const OAuthFailure&) = default;
        };

        std::variant<Credential, Skip, MissingCredentials, OAuthFailure> value;

        friend bool operator==(const CredentialResolution&, const CredentialResolution&) = default;
    };

    // Builds the service, broker and OAuth broker clients on `baseURL`; no input or output. The
    // concurrency is kept as given (a run uses at least one worker). `now` and `sleep` are called
    // from the run's threads and must be safe to call from any thread.
    RefreshOrchestrator(std::string_view baseURL, std::string apiKey, std::shared_ptr<const HTTPTransport> transport,
                        std::int64_t concurrency = defaultConcurrency, double runBudget = defaultRunBudget,
                        Clock now = defaultNow, Sleep sleep = defaultSleep);
    RefreshOrchestrator(const RefreshOrchestrator&) = delete;
    RefreshOrchestrator& operator=(const RefreshOrchestrator&) = delete;

    const APIClient& apiClient() const noexcept { return apiClient_; }
    BrokerClient& brokerClient() noexcept { return brokerClient_; }
    const OAuthBrokerClient& oauthClient() const noexcept { return oauthClient_; }
    std::int64_t concurrency() const noexcept { return concurrency_; }
    double runBudget() const noexcept { return runBudget_; }

    // By card key: the entries of the current run whose results could not be sent.
    std::map<std::string, FailureCause<APIError>> submitFailures() const;
    void setSubmitFailures(std::map<std::string, FailureCause<APIError>> failures);

    // One whole run. `providers` and `instanceKey` go unchanged into the run's creation; the summary
    // at the end is read for the one provider of a one-element list, else for all. Events are
    // reported through `onEvent` on the thread that has them (the caller's, or a worker's), with no
    // lock held; what it throws ends the run. A fired stop token ends every wait at once: the calls
    // then fail as cancelled and the run ends as those failures say. Throws RefreshFatalError only.
    RefreshResult run(std::string_view vaultPassword, const std::optional<std::vector<std::string>>& providers = std::nullopt,
                      const std::optional<std::string>& instanceKey = std::nullopt, const EventHandler& onEvent = {},
                      std::stop_token stopToken = {});

    // ---- One entry (never throw) ----

    // Resolves, executes and submits one entry, or passes it through when it is not to be run;
    // records a failed submission in submitFailures.
    EntryOutcome runEntry(const FetchEntry& entry, OAuthResolver& resolver, const std::string& runID,
                          std::int64_t nowSeconds, double deadline, std::stop_token stopToken = {});
    // A plan this client cannot run is skipped; otherwise the credential is resolved.
    CredentialResolution checkPlanAndResolve(const FetchEntry& entry, OAuthResolver& resolver,
                                             std::stop_token stopToken = {});
    CredentialResolution resolveCredential(const FetchEntry& entry, OAuthResolver& resolver,
                                           std::stop_token stopToken = {});
    // The plan's program, or else its request list, through the broker within the deadline.
    std::vector<JSONValue> executePlan(const JSONValue& plan, const SignFunction& sign,
                                       const std::optional<std::string>& signingToken, double deadline,
                                       std::stop_token stopToken = {});
    // One record per element of the plan's "requests"; elements reached after the deadline get a
    // synthetic 504 without being sent.
    std::vector<JSONValue> runRequests(const JSONValue& plan, const SignFunction& sign,
                                       const std::optional<std::string>& signingToken, double deadline,
                                       std::stop_token stopToken = {});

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

private:
    friend void detail::useVaultIterationFloor(RefreshOrchestrator&, std::int64_t);

    // Whether the run may still wait `seconds` before its deadline.
    BrokerClient::WaitBudget waitBudget(double deadline) const;
    OAuthResolver makeResolver(VaultDocument document, JWECompact::Params params, std::int64_t revision,
                               std::string_view password) const;
    void recordSubmitFailure(const std::string& cardKey, FailureCause<APIError> cause);
    std::vector<EntryOutcome> queuedOutcomes(const std::vector<FetchEntry>& queued, const FetchRunStatus& status,
                                             const EventHandler& onEvent) const;

    APIClient apiClient_;
    BrokerClient brokerClient_;
    OAuthBrokerClient oauthClient_;
    std::int64_t concurrency_;
    Clock now_;
    Sleep sleep_;
    double runBudget_;
    std::int64_t vaultIterationFloor_ = JWECompact::minimumIterations;

    mutable std::mutex mutex_;
    std::map<std::string, FailureCause<APIError>> submitFailures_;
};

}  // namespace outlayer
