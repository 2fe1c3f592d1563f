#include "OutlayerKit/refresh/RefreshOrchestrator.h"

#include "OutlayerKit/core/CancellableSleep.h"
#include "OutlayerKit/refresh/EntryExecution.h"
#include "OutlayerKit/refresh/EntryPool.h"
#include "OutlayerKit/refresh/PlanExecution.h"
#include "OutlayerKit/refresh/QueuedEntries.h"
#include "OutlayerKit/refresh/RefreshFatalError.h"
#include "OutlayerKit/vault/Vault.h"
#include "OutlayerKit/wire/DecodingError.h"
#include "OutlayerKit/wire/ProviderInfo.h"

#include <atomic>
#include <chrono>

namespace outlayer {

namespace {

// Hands the run's events to the caller's callback. Once the callback has thrown it is called no
// more: the run is ending, and the caller has already missed an event.
class Reporter {
public:
    explicit Reporter(const RefreshOrchestrator::EventHandler& onEvent) : onEvent_(onEvent) {}

    void operator()(const RefreshEvent& event) const {
        if (!onEvent_ || failed_.load()) {
            return;
        }
        try {
            onEvent_(event);
        } catch (...) {
            failed_.store(true);
            throw;
        }
    }

private:
    const RefreshOrchestrator::EventHandler& onEvent_;
    mutable std::atomic<bool> failed_{false};
};

RefreshEvent started(const FetchEntry& entry) {
    return RefreshEvent{RefreshEvent::EntryStarted{entry.providerID, entry.instanceKey, entry.instanceLabel}};
}

RefreshEvent finished(const EntryOutcome& outcome) { return RefreshEvent{RefreshEvent::EntryFinished{outcome}}; }

// How a run ends when something other than the service failed it (the event callback, above all):
// as a failure at finalizing, with the failure's safe cause.
RefreshFatalError endedEarly(const std::exception_ptr& failure) {
    return RefreshFatalError::apiError(FailureCause<APIError>::from(failure), RefreshStep::finalizeRun);
}

}  // namespace

double RefreshOrchestrator::defaultNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RefreshOrchestrator::defaultSleep(double seconds, std::stop_token stopToken) {
    sleepSeconds(seconds, std::move(stopToken));
}

RefreshOrchestrator::RefreshOrchestrator(std::string_view baseURL, std::string apiKey,
                                         std::shared_ptr<const HTTPTransport> transport, std::int64_t concurrency,
                                         double runBudget, Clock now, Sleep sleep)
    : RefreshOrchestrator(baseURL, std::move(apiKey), std::move(transport), concurrency, runBudget, std::move(now),
                          std::move(sleep), Vault::decrypt) {}

RefreshOrchestrator::RefreshOrchestrator(std::string_view baseURL, std::string apiKey,
                                         std::shared_ptr<const HTTPTransport> transport, std::int64_t concurrency,
                                         double runBudget, Clock now, Sleep sleep, Vault::Opener openVault)
    : apiClient_(baseURL, apiKey, transport),
      brokerClient_(BrokerClient::brokerURL(baseURL), apiKey, transport, 100, 5, 0.5, 2.0),
      oauthClient_(OAuthBrokerClient::oauthURL(baseURL), apiKey, transport),
      concurrency_(concurrency),
      now_(now ? std::move(now) : Clock(defaultNow)),
      sleep_(sleep ? std::move(sleep) : Sleep(defaultSleep)),
      runBudget_(runBudget),
      openVault_(openVault ? std::move(openVault) : Vault::Opener(Vault::decrypt)) {}

std::map<std::string, FailureCause<APIError>> RefreshOrchestrator::submitFailures() const {
    std::lock_guard guard(mutex_);
    return submitFailures_;
}

void RefreshOrchestrator::setSubmitFailures(std::map<std::string, FailureCause<APIError>> failures) {
    std::lock_guard guard(mutex_);
    submitFailures_ = std::move(failures);
}

void RefreshOrchestrator::recordSubmitFailure(const std::string& cardKey, FailureCause<APIError> cause) {
    std::lock_guard guard(mutex_);
    submitFailures_.insert_or_assign(cardKey, std::move(cause));
}

RefreshResult RefreshOrchestrator::run(std::string_view vaultPassword,
                                       const std::optional<std::vector<std::string>>& providers,
                                       const std::optional<std::string>& instanceKey, const EventHandler& onEvent,
                                       std::stop_token stopToken) {
    setSubmitFailures({});
    const double deadline = now_() + runBudget_;
    OAuthResolver resolver = openVault(vaultPassword, stopToken);
    const FetchRunCreation creation = openRun(providers, instanceKey, stopToken);
    const std::string& runID = creation.runID;
    const std::int64_t nowSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const Reporter report(onEvent);

    const QueuedEntries::Split split = QueuedEntries::split(creation.fetches);
    EntryPool::Result pool;
    try {
        for (const FetchEntry& entry : split.queued) {
            report(started(entry));
        }
        const EntryExecution execution(apiClient_, PlanExecution(brokerClient_, now_));
        const EntryPool::Work entryWork = [&](const FetchEntry& entry) {
            report(started(entry));
            EntryExecution::Result result = execution.run(entry, resolver, runID, nowSeconds, deadline, stopToken);
            if (result.submitFailure) {
                recordSubmitFailure(ProviderInfo::cardKey(entry.providerID, entry.instanceKey),
                                    std::move(*result.submitFailure));
            }
            report(finished(result.outcome));
            return std::move(result.outcome);
        };
        pool = EntryPool::runPool(split.rest, concurrency_, entryWork, deadline, now_);
    } catch (...) {
        endEarly(runID, std::current_exception(), stopToken);
    }

    if (pool.stopped) {
        // The client's finalize already makes the one retry after a second.
        try {
            apiClient_.finalizeRun(runID, true, stopToken);
        } catch (...) {
            try {
                report(RefreshEvent{RefreshEvent::CancelFinalizeFailed{
                    FailureCause<APIError>::from(std::current_exception())}});
            } catch (...) {
                // The run ends with deadlineExceeded whatever the callback does.
            }
        }
        throw RefreshFatalError::deadlineExceeded();
    }

    FetchRunStatus status = finalize(runID, stopToken);
    waitForStatus(runID, status, deadline, stopToken);

    std::vector<EntryOutcome> outcomes = std::move(pool.outcomes);
    for (EntryOutcome& outcome : QueuedEntries::outcomes(split.queued, status)) {
        try {
            report(finished(outcome));
        } catch (...) {
            // Finalized already: nothing is left to cancel.
            throw endedEarly(std::current_exception());
        }
        outcomes.push_back(std::move(outcome));
    }

    std::optional<CurrencyMap> mtd;
    try {
        const std::optional<std::string> provider =
            providers && providers->size() == 1 ? std::optional(providers->front()) : std::nullopt;
        mtd = apiClient_.summary(provider, std::nullopt, stopToken).mtd;
    } catch (...) {
        mtd.reset();
    }
    return RefreshResult{std::move(outcomes), std::move(mtd), submitFailures()};
}

OAuthResolver RefreshOrchestrator::openVault(std::string_view vaultPassword, std::stop_token stopToken) const {
    std::optional<VaultBlob> blob;
    try {
        blob = apiClient_.vault(stopToken);
    } catch (...) {
        throw RefreshFatalError::apiError(FailureCause<APIError>::from(std::current_exception()), RefreshStep::vault);
    }
    if (!blob) {
        throw RefreshFatalError::noVault();
    }
    Vault::Decrypted opened;
    try {
        opened = openVault_(blob->jwe, vaultPassword, stopToken);
    } catch (...) {
        throw RefreshFatalError::vaultDecryptFailed(FailureCause<VaultError>::from(std::current_exception()));
    }
    return OAuthResolver(oauthClient_, apiClient_, std::move(opened.document), std::move(opened.params),
                         blob->revision, vaultPassword, openVault_);
}

FetchRunCreation RefreshOrchestrator::openRun(const std::optional<std::vector<std::string>>& providers,
                                         const std::optional<std::string>& instanceKey,
                                         std::stop_token stopToken) const {
    try {
        FetchRunCreation creation = apiClient_.createFetchRun(providers, instanceKey, stopToken);
        // An answer of another shape reads as a run without an id; going on would finalize a run
        // that does not exist and report success.
        if (creation.runID.empty()) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, {CodingPathComponent::key("run_id")},
                                "the run has no id");
        }
        return creation;
    } catch (...) {
        throw RefreshFatalError::apiError(FailureCause<APIError>::from(std::current_exception()), RefreshStep::createRun);
    }
}

void RefreshOrchestrator::endEarly(const std::string& runID, const std::exception_ptr& failure,
                                   std::stop_token stopToken) const {
    try {
        apiClient_.finalizeRun(runID, true, stopToken);
    } catch (...) {
        // The failure that ended the run is the one to report.
    }
    throw endedEarly(failure);
}

FetchRunStatus RefreshOrchestrator::finalize(const std::string& runID, std::stop_token stopToken) const {
    try {
        return apiClient_.finalizeRun(runID, false, stopToken);
    } catch (...) {
        throw RefreshFatalError::apiError(FailureCause<APIError>::from(std::current_exception()),
                                          RefreshStep::finalizeRun);
    }
}

void RefreshOrchestrator::waitForStatus(const std::string& runID, FetchRunStatus& status, double deadline,
                                        std::stop_token stopToken) const {
    // Always this run's id: an answer naming another run is not followed.
    while (status.status == "running" && deadline > now_() + statusPollInterval) {
        sleep_(statusPollInterval, stopToken);
        try {
            status = apiClient_.fetchRun(runID, stopToken);
        } catch (...) {
            return;
        }
    }
}

}  // namespace outlayer
