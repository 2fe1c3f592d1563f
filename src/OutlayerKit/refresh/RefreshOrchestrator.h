#pragma once

#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/net/HTTPTransport.h"
#include "OutlayerKit/oauth/OAuthBrokerClient.h"
#include "OutlayerKit/oauth/OAuthResolver.h"
#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/refresh/KindTables.h"
#include "OutlayerKit/refresh/RefreshEvent.h"
#include "OutlayerKit/refresh/RefreshResult.h"
#include "OutlayerKit/vault/VaultOpener.h"
#include "OutlayerKit/wire/FetchRunCreation.h"
#include "OutlayerKit/wire/FetchRunStatus.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {

// One fetch run, from the vault to the fresh month-to-date figures: read and open the vault, open
// the run, fetch the entries on a bounded pool of workers within the run budget (entries the
// service fetches itself are only reported), submit each entry's responses, finalize the run, wait
// for its status and read the summary. Built for one run; the clients it builds are shared by the
// run's workers. The work on one entry is EntryExecution's, the pool EntryPool's, the entries the
// service fetches itself QueuedEntries', and what this client supports KindTables'.
//
// Failures of single entries never end a run: they become response records and outcomes. Only the
// vault, the run's creation, its finalization, the run budget and a failing event callback end it,
// with RefreshFatalError.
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

    // Builds the service, broker and OAuth broker clients on `baseURL`; no input or output. The
    // concurrency is kept as given (a run uses at least one worker). `now` and `sleep` are called
    // from the run's threads and must be safe to call from any thread. Vaults open with
    // Vault::decrypt.
    RefreshOrchestrator(std::string_view baseURL, std::string apiKey, std::shared_ptr<const HTTPTransport> transport,
                        std::int64_t concurrency = defaultConcurrency, double runBudget = defaultRunBudget,
                        Clock now = defaultNow, Sleep sleep = defaultSleep);
    // The same, with the vault (and the OAuth resolver's reloads of it) opened by `openVault`.
    RefreshOrchestrator(std::string_view baseURL, std::string apiKey, std::shared_ptr<const HTTPTransport> transport,
                        std::int64_t concurrency, double runBudget, Clock now, Sleep sleep, Vault::Opener openVault);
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
    // lock held. When `onEvent` throws, no further entry is taken up and no further event reported;
    // the run is finalized as cancelled (unless it was already finalized) and ends with apiError at
    // finalizeRun around what it threw. A fired stop token ends every wait at once: the calls then
    // fail as cancelled and the run ends as those failures say. Throws RefreshFatalError only.
    RefreshResult run(std::string_view vaultPassword, const std::optional<std::vector<std::string>>& providers = std::nullopt,
                      const std::optional<std::string>& instanceKey = std::nullopt, const EventHandler& onEvent = {},
                      std::stop_token stopToken = {});

    // ---- What this client supports (kept in KindTables; named here for the run's callers) ----

    using CredentialKindSupport = KindTables::CredentialKindSupport;
    static constexpr std::string_view unsupportedCredentialKindCode = KindTables::unsupportedCredentialKindCode;
    static constexpr std::string_view unsupportedPlanKindCode = KindTables::unsupportedPlanKindCode;
    static constexpr const auto& supportedSignedAuthKinds = KindTables::supportedSignedAuthKinds;
    static const std::set<std::string, std::less<>>& grantChangeReasons() { return KindTables::grantChangeReasons(); }
    static const std::set<std::string, std::less<>>& clientLagCodes() { return KindTables::clientLagCodes(); }
    static CredentialKindSupport credentialKindSupport(const std::optional<std::string>& kind) {
        return KindTables::credentialKindSupport(kind);
    }
    static std::optional<std::string> firstUnsupportedPlanKind(const std::optional<JSONValue>& plan) {
        return KindTables::firstUnsupportedPlanKind(plan);
    }
    static std::vector<std::pair<std::string, std::string>> grantChangedCards(const std::vector<EntryOutcome>& outcomes) {
        return KindTables::grantChangedCards(outcomes);
    }
    static std::vector<std::pair<std::string, std::optional<std::string>>> clientLagUpdates(
        const std::vector<EntryOutcome>& outcomes) {
        return KindTables::clientLagUpdates(outcomes);
    }

private:
    OAuthResolver openVault(std::string_view vaultPassword, std::stop_token stopToken) const;
    FetchRunCreation openRun(const std::optional<std::vector<std::string>>& providers,
                        const std::optional<std::string>& instanceKey, std::stop_token stopToken) const;
    // Finalizes the run as cancelled after a failure that is not the service's, and throws.
    [[noreturn]] void endEarly(const std::string& runID, const std::exception_ptr& failure,
                               std::stop_token stopToken) const;
    FetchRunStatus finalize(const std::string& runID, std::stop_token stopToken) const;
    // Reads the run's status every statusPollInterval while it runs and the budget allows.
    void waitForStatus(const std::string& runID, FetchRunStatus& status, double deadline,
                       std::stop_token stopToken) const;
    void recordSubmitFailure(const std::string& cardKey, FailureCause<APIError> cause);

    APIClient apiClient_;
    BrokerClient brokerClient_;
    OAuthBrokerClient oauthClient_;
    std::int64_t concurrency_;
    Clock now_;
    Sleep sleep_;
    double runBudget_;
    Vault::Opener openVault_;

    mutable std::mutex mutex_;
    std::map<std::string, FailureCause<APIError>> submitFailures_;
};

}  // namespace outlayer
