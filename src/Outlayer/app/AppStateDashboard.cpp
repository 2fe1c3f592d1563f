// Loading the dashboard and the per-card summaries. Loads may overlap; the counters make the last
// one to start the only one that publishes.
#include "Outlayer/app/AppState.h"

#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/app/LinkedStopSource.h"
#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/diagnostics/AppLogEvent.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"
#include "OutlayerUI/status/ErrorText.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace outlayer {

namespace {

// One of the load's four answers: the value, or the error its request ended with.
template <typename T>
struct Answer {
    std::optional<T> value;
    std::exception_ptr error;
};

// Awaits one request already under way; its failure is kept, not thrown, so that no request cuts
// another short.
template <typename T>
QCoro::Task<Answer<T>> settle(QCoro::Task<T> request) {
    Answer<T> answer;
    try {
        answer.value.emplace(co_await std::move(request));
    } catch (...) {
        answer.error = std::current_exception();
    }
    co_return answer;
}

}  // namespace

bool AppState::wasCancelled(const std::exception_ptr& failure, const LinkedStopSource& stop) {
    if (stop.stopRequested()) {
        return true;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<> AppState::syncDisplay(std::stop_token cancel) {
    assertMainThread();
    QCoro::Task<LoadResult> loading = loadDashboard(std::move(cancel));
    co_await std::move(loading);
}

QCoro::Task<AppState::LoadResult> AppState::loadDashboard(std::stop_token cancel) {
    assertMainThread();
    QPointer<AppState> self(this);
    const std::int64_t generation = advanceDisplayGeneration();
    loadsInFlight_.insert(generation);
    QCoro::Task<LoadEnd> running = runDashboardLoad(generation, std::move(cancel));
    const LoadEnd end = co_await std::move(running);
    if (self) {
        loadsInFlight_.erase(generation);
        if (end == LoadEnd::shown) {
            lastShownLoad_ = std::max(lastShownLoad_, generation);
        }
        settleOwedRefreshLoad();
    }
    co_return LoadResult{generation, end};
}

QCoro::Task<AppState::LoadEnd> AppState::runDashboardLoad(std::int64_t generation, std::stop_token cancel) {
    QPointer<AppState> self(this);
    const std::int64_t account = accountGeneration_;
    const Time fetchedAt = now();
    if (accountInFlux()) {
        co_return LoadEnd::dropped;  // the key it would read is on its way out
    }

    QCoro::Task<ClientOrUnavailable> building = makeAPIClient();
    ClientOrUnavailable built = co_await std::move(building);
    if (!self) {
        co_return LoadEnd::cancelled;
    }
    if (!sameAccount(account)) {
        co_return LoadEnd::dropped;  // the key was removed or replaced while it was read
    }
    if (displayGeneration_ != generation) {
        co_return LoadEnd::superseded;  // a newer load started while the key was read
    }
    if (const auto* unavailable = std::get_if<ClientUnavailable>(&built)) {
        // A rejected base URL leaves the state as it is; its text and report are already out.
        if (const std::optional<ConfigState> state = unavailable->configState()) {
            setConfigState(*state);
        }
        co_return LoadEnd::shown;
    }
    setConfigState(ConfigState::ready());
    auto client = std::make_shared<const APIClient>(std::move(std::get<APIClient>(built)));

    const LinkedStopSource stop{cancel, inFlight_.get_token()};
    std::exception_ptr failure;
    std::optional<DashboardResponses> responses;
    try {
        responses.emplace(co_await fetchDashboardResponses(std::move(client), stop.token()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return LoadEnd::cancelled;
    }
    if (failure) {
        if (wasCancelled(failure, stop)) {
            co_return LoadEnd::cancelled;
        }
        recordDashboardFailure(failure, generation, sameAccount(account));
        if (!sameAccount(account)) {
            co_return LoadEnd::dropped;
        }
        co_return displayGeneration_ == generation ? LoadEnd::shown : LoadEnd::superseded;
    }
    // Figures of an account that was removed or replaced meanwhile never reach the screen or the
    // cache file, also when no newer load has started.
    if (!sameAccount(account)) {
        co_return LoadEnd::dropped;
    }
    if (displayGeneration_ != generation) {
        co_return LoadEnd::superseded;  // a newer load started meanwhile
    }
    publishDashboard(std::move(*responses), fetchedAt);
    co_return LoadEnd::shown;
}

bool AppState::newerLoadInFlight(std::int64_t generation) const {
    return loadsInFlight_.upper_bound(generation) != loadsInFlight_.end();
}

void AppState::settleOwedRefreshLoad() {
    if (!owedRefreshLoad_) {
        return;
    }
    const auto [generation, account] = *owedRefreshLoad_;
    if (lastShownLoad_ > generation || !sameAccount(account)) {
        owedRefreshLoad_.reset();  // newer figures are shown, or they belong to another account
        return;
    }
    if (newerLoadInFlight(generation)) {
        return;  // one of them may still show its figures
    }
    owedRefreshLoad_.reset();
    if (inFlight_.get_token().stop_requested()) {
        return;
    }
    // Every load that overtook the refresh's was abandoned by its page: the refresh's figures are
    // loaded once more, by a load no page can stop.
    QCoro::connect(syncDisplay(), this, [] {});
}

QCoro::Task<AppState::DashboardResponses> AppState::fetchDashboardResponses(std::shared_ptr<const APIClient> client,
                                                                            std::stop_token stop) {
    // All four start before the first is awaited. Each callable is named and moved in (see
    // BackgroundWork::runBlocking about g++ 12).
    auto summary = [client](std::stop_token token) { return client->summary(std::nullopt, std::nullopt, token); };
    auto breakdown = [client](std::stop_token token) { return client->breakdown(token); };
    auto providers = [client](std::stop_token token) { return client->providers(token); };
    auto preferences = [client](std::stop_token token) { return client->preferences(token); };
    auto summaryAnswer = settle(BackgroundWork::runBlocking(stop, std::move(summary)));
    auto breakdownAnswer = settle(BackgroundWork::runBlocking(stop, std::move(breakdown)));
    auto providersAnswer = settle(BackgroundWork::runBlocking(stop, std::move(providers)));
    auto preferencesAnswer = settle(BackgroundWork::runBlocking(stop, std::move(preferences)));

    Answer<MtdSummary> summaryResult = co_await std::move(summaryAnswer);
    Answer<std::vector<ProviderBreakdown>> breakdownResult = co_await std::move(breakdownAnswer);
    Answer<std::vector<ProviderInfo>> providersResult = co_await std::move(providersAnswer);
    Answer<Preferences> preferencesResult = co_await std::move(preferencesAnswer);

    if (stop.stop_requested()) {
        throw CancellationError();
    }
    // The first failure in this order decides; the other answers are dropped.
    for (const std::exception_ptr& error : {summaryResult.error, breakdownResult.error, providersResult.error}) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    // A failed preferences request keeps the preferences already shown; it is not reported.
    co_return DashboardResponses{std::move(*summaryResult.value), std::move(*breakdownResult.value),
                                 std::move(*providersResult.value), std::move(preferencesResult.value)};
}

void AppState::publishDashboard(DashboardResponses responses, Time fetchedAt) {
    editSnapshot([&](DashboardSnapshot& snapshot) {
        snapshot.summary = std::move(responses.summary);
        snapshot.breakdown = std::move(responses.breakdown);
        snapshot.providers = std::move(responses.providers);
        if (responses.preferences) {
            snapshot.preferences = std::move(responses.preferences);
        }
    });
    setRunIssues(RunIssue::reconcile(runIssues_, snapshot_.providers, displayGeneration_));
    // The start of the load, not the arrival of its answers.
    editSnapshot([&](DashboardSnapshot& snapshot) { snapshot.fetchedAt = fetchedAt; });
    // Written on the file writer's thread; the figures are on screen already.
    cacheStore_.saveLater(snapshot_);
    setLastError(std::nullopt);
    PushCoalescer coalescer = pushCoalescer_;
    coalescer.noteSync(now());
    setPushCoalescer(std::move(coalescer));
}

void AppState::recordDashboardFailure(const std::exception_ptr& error, std::int64_t generation, bool sameAccount) {
    // Reported and logged whether or not the load is still the newest; shown only when it is.
    const std::string category = captureOperationError(ErrorClassifier::classify(error), "displaySync");
    recordLifecycleEvent(AppLogEvent::displaySyncFailed(category));
    if (sameAccount && displayGeneration_ == generation) {
        setLastError(ErrorText::message(error));
    }
}

QCoro::Task<std::optional<MtdSummary>> AppState::loadProviderSummary(std::string providerID, std::string instanceKey,
                                                                     std::stop_token cancel) {
    assertMainThread();
    QPointer<AppState> self(this);
    const std::string key = DashboardSnapshot::scopeKey(providerID, instanceKey);
    const std::int64_t generation = advanceSummaryGeneration(key);

    QCoro::Task<ClientOrUnavailable> building = makeAPIClient();
    ClientOrUnavailable built = co_await std::move(building);
    if (!self || std::holds_alternative<ClientUnavailable>(built)) {
        co_return std::nullopt;
    }
    auto client = std::make_shared<const APIClient>(std::move(std::get<APIClient>(built)));

    const LinkedStopSource stop{cancel, inFlight_.get_token()};
    auto request = [client, providerID = std::move(providerID),
                    instanceKey = std::move(instanceKey)](std::stop_token token) {
        return client->summary(providerID, instanceKey, token);
    };
    std::exception_ptr failure;
    std::optional<MtdSummary> summary;
    try {
        summary.emplace(co_await BackgroundWork::runBlocking(stop.token(), std::move(request)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (failure) {
        if (!wasCancelled(failure, stop)) {
            captureOperationError(ErrorClassifier::classify(failure), "providerSummary");
        }
        co_return std::nullopt;
    }
    // A newer load for the card, or the account's reset emptying the map, makes this one stale.
    const auto current = summaryGeneration_.find(key);
    if (current == summaryGeneration_.end() || current->second != generation) {
        co_return std::nullopt;
    }
    co_return summary;
}

}  // namespace outlayer
