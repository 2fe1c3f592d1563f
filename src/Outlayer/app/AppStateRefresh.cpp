// One refresh: the secrets and the base URL checked, a fetch run awaited on the background pool, its
// progress shown line by line, and its result or failure applied, unless the account changed while
// it ran.
#include "Outlayer/app/AppState.h"

#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/app/LinkedStopSource.h"
#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/diagnostics/AppLogEvent.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"
#include "OutlayerKit/refresh/RefreshFatalError.h"
#include "OutlayerKit/refresh/RefreshOrchestrator.h"
#include "OutlayerUI/status/ErrorText.h"
#include "OutlayerUI/status/RefreshStatusText.h"

#include <QCoreApplication>

#include <set>
#include <utility>

namespace outlayer {

namespace {

constexpr const char* apiKeyMissing = "API key not set — add it in Settings.";
constexpr const char* vaultPasswordMissing = "Vault password not set — add it in Settings.";

}  // namespace

// One run's end, seen by its event tasks: an event that reaches the GUI thread after the run's result
// came back would overwrite the run's last line. Touched on the GUI thread only.
struct AppState::RunTicket {
    bool ended = false;
};

QCoro::Task<> AppState::refreshCard(ServiceItem item, std::stop_token cancel) {
    assertMainThread();
    // Named first: g++ 12 cannot build a braced list inside a co_await expression.
    std::vector<std::string> providers;
    providers.push_back(std::move(item.providerID));
    QCoro::Task<> refreshing = refresh(std::move(providers), std::move(item.instanceKey), std::move(cancel));
    co_await std::move(refreshing);
}

QCoro::Task<> AppState::refresh(std::optional<std::vector<std::string>> providers,
                                std::optional<std::string> instanceKey, std::stop_token cancel) {
    assertMainThread();
    // A refresh still reading its secrets counts as running: the reads wait on the keyring.
    if (isRefreshing_ || refreshStarting_) {
        setLastError(ErrorText::message(RefreshFatalError::alreadyRunning()));
        co_return;
    }
    if (accountInFlux()) {
        co_return;  // the key is being removed or replaced: a run now would use the one on its way out
    }
    QPointer<AppState> self(this);
    const bool locked = screenLocked();
    const std::int64_t startGeneration = accountGeneration_;
    refreshStarting_ = true;
    auto readBoth = [store = secretsStore_](std::stop_token) {
        std::vector<SecretRead> reads;
        reads.push_back(fetchSecret(*store, SecretItem::apiKey));
        reads.push_back(fetchSecret(*store, SecretItem::vaultPassword));
        return reads;
    };
    std::vector<SecretRead> reads = co_await BackgroundWork::runBlocking(inFlight_.get_token(), std::move(readBoth));
    if (!self) {
        co_return;
    }
    refreshStarting_ = false;
    if (!sameAccount(startGeneration)) {
        co_return;  // the key was removed or replaced while the secrets were read, or is being so now
    }
    reportKeychainTelemetry(reads, locked, KeychainOccasion::refreshNow());
    const SecretRead& apiKey = reads[0];
    const SecretRead& vaultPassword = reads[1];
    if (apiKey.kind() == SecretRead::Kind::failed) {
        markKeychainUnavailable(SecretItem::apiKey, apiKey.error(), locked);
        co_return;
    }
    if (apiKey.kind() == SecretRead::Kind::absent) {
        setLastError(std::string(apiKeyMissing));
        setRunLevelWarning(true);
        setConfigState(ConfigState::needsAPIKey());
        co_return;
    }
    if (vaultPassword.kind() == SecretRead::Kind::failed) {
        markKeychainUnavailable(SecretItem::vaultPassword, vaultPassword.error(), locked);
        co_return;
    }
    if (vaultPassword.kind() == SecretRead::Kind::absent) {
        setLastError(std::string(vaultPasswordMissing));
        setRunLevelWarning(true);
        co_return;
    }
    const CredentialGate::BaseURLCheck baseURL = validatedBaseURL();
    if (!std::holds_alternative<std::string>(baseURL)) {
        co_return;  // the check has set the sentence and the warning
    }

    setIsRefreshing(true);
    setCurrentRefreshStatus("Starting refresh…");
    recordLifecycleEvent(AppLogEvent::refreshStarted());

    auto orchestrator = vaultOpener_
                            ? std::make_shared<RefreshOrchestrator>(
                                  std::get<std::string>(baseURL), std::string(apiKey.text()), transport_,
                                  RefreshOrchestrator::defaultConcurrency, RefreshOrchestrator::defaultRunBudget,
                                  RefreshOrchestrator::defaultNow, RefreshOrchestrator::defaultSleep, vaultOpener_)
                            : std::make_shared<RefreshOrchestrator>(std::get<std::string>(baseURL),
                                                                    std::string(apiKey.text()), transport_);
    // The password goes in exactly as stored: a vault may be sealed under one with spaces at its ends.
    // It lives, in wiping memory, with the run alone; the reads are wiped before the run starts.
    SecretBytes password(vaultPassword.text().begin(), vaultPassword.text().end());
    reads.clear();
    const std::int64_t generation = accountGeneration_;
    auto ticket = std::make_shared<RunTicket>();
    const bool allCards = !providers.has_value();
    auto run = [orchestrator, password = std::move(password), providers = std::move(providers),
                instanceKey = std::move(instanceKey),
                onEvent = refreshEventHandler(generation, ticket)](std::stop_token token) {
        return orchestrator->run(asText(password), providers, instanceKey, onEvent, token);
    };
    orchestrator.reset();  // the run holds it, and the key in it, for as long as it runs

    const LinkedStopSource stop{cancel, inFlight_.get_token()};
    std::optional<RefreshResult> result;
    std::exception_ptr failure;
    try {
        result.emplace(co_await BackgroundWork::runBlocking(stop.token(), std::move(run)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    ticket->ended = true;
    try {
        if (failure && wasCancelled(failure, stop)) {
            // Never shown, never reported: the application is leaving or the caller gave up.
        } else if (failure) {
            const std::string category = recordRefreshFailure(failure);
            recordLifecycleEvent(AppLogEvent::refreshFailed(category));
            if (sameAccount(generation)) {
                applyRefreshFailure(failure);
                co_await endRun(stop.token());
            }
        } else if (sameAccount(generation)) {
            co_await applyRefreshResult(std::move(*result), allCards, stop.token());
            if (self && sameAccount(generation)) {
                co_await endRun(stop.token());
            }
        }
    } catch (...) {
        // Nothing above is meant to throw; whatever did must not leave refreshes refused for good.
    }
    if (self) {
        setIsRefreshing(false);
    }
}

std::function<void(const RefreshEvent&)> AppState::refreshEventHandler(std::int64_t accountGeneration,
                                                                       std::shared_ptr<const RunTicket> ticket) {
    QPointer<AppState> self(this);
    // Called on the run's threads: it only copies the event into a task of its own on the GUI thread.
    return [self, accountGeneration, ticket = std::move(ticket)](const RefreshEvent& event) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, accountGeneration, ticket, event] {
                AppState* const state = self.data();
                if (state == nullptr || ticket->ended || !state->sameAccount(accountGeneration)) {
                    return;
                }
                state->handleRefreshEvent(event);
            },
            Qt::QueuedConnection);
    };
}

void AppState::handleRefreshEvent(const RefreshEvent& event) {
    if (const auto* failed = std::get_if<RefreshEvent::CancelFinalizeFailed>(&event.value)) {
        logFinalizeCancelFailed();
        captureOperationError(ErrorClassifier::classify(failed->cause), "finalizeRunCancelled");
        return;
    }
    if (std::optional<std::string> line = RefreshStatusText::eventLine(event)) {
        setCurrentRefreshStatus(std::move(*line));
    }
}

QCoro::Task<> AppState::applyRefreshResult(RefreshResult result, bool allCards, std::stop_token stop) {
    editSnapshot([&](DashboardSnapshot& snapshot) { snapshot.lastRunAt = now(); });
    if (allCards) {
        settingsStore_->setLastRefreshAt(now());
    }
    std::vector<RunEntryOutcome> runOutcomes;
    runOutcomes.reserve(result.outcomes.size());
    for (const EntryOutcome& outcome : result.outcomes) {
        runOutcomes.push_back(RunEntryOutcome::fromStatus(outcome.state));
    }
    const RunEntryOutcome::RunTally tally = RunEntryOutcome::RunTally::of(runOutcomes);
    applyRefreshOutcomes(result.outcomes, runOutcomes, allCards);
    reportUnconfirmedSubmissions(result.submitFailures);
    reportGrantChangedSkips(result.outcomes);
    settingsStore_->recordUnservableCards(RefreshOrchestrator::clientLagUpdates(result.outcomes));
    setRunLevelWarning(false);
    setTransientFailures(ConsecutiveTransientFailures{});
    recordLifecycleEvent(AppLogEvent::refreshSucceeded(tally.checked, tally.needAttention, tally.unreadable));
    if (tally.unreadable > 0) {
        recordLifecycleEvent(AppLogEvent::unreadableCardStates(tally.unreadable, tally.checked, tally.needAttention));
    }
    setCurrentRefreshStatus(RefreshStatusText::completion(runOutcomes));
    // The fresh figures come from a load of their own, not from the run's summary. A load that
    // overtook it (the popup's, say) shows them instead, unless its page stops it first: then the
    // run loads once more, or, when the other load is still running, leaves that to its end.
    QPointer<AppState> self(this);
    const std::int64_t account = accountGeneration_;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QCoro::Task<LoadResult> loading = loadDashboard(stop);
        const LoadResult loaded = co_await std::move(loading);
        if (!self || stop.stop_requested() || loaded.end != LoadEnd::superseded || !sameAccount(account) ||
            lastShownLoad_ > loaded.generation) {
            co_return;
        }
        if (newerLoadInFlight(loaded.generation)) {
            owedRefreshLoad_.emplace(loaded.generation, account);
            co_return;
        }
    }
}

void AppState::applyRefreshFailure(const std::exception_ptr& error) {
    setLastError(ErrorText::message(error));
    setRunLevelWarning(true);
    setCurrentRefreshStatus("");
}

QCoro::Task<> AppState::endRun(std::stop_token stop) {
    // Written on the file writer's thread; the figures are on screen already.
    cacheStore_.saveLater(snapshot_);
    PushCoalescer coalescer = pushCoalescer_;
    if (coalescer.runEnded(now())) {
        setPushCoalescer(std::move(coalescer));
        co_await syncDisplay(std::move(stop));
    }
}

void AppState::applyRefreshOutcomes(const std::vector<EntryOutcome>& outcomes,
                                    const std::vector<RunEntryOutcome>& runOutcomes, bool allCards) {
    assertMainThread();
    std::set<std::string> checkedKeys;
    std::set<std::string> refreshingKeys;
    RunIssue::Map fresh;
    for (std::size_t i = 0; i < outcomes.size() && i < runOutcomes.size(); ++i) {
        const std::string key = ProviderInfo::cardKey(outcomes[i].providerID, outcomes[i].instanceKey);
        checkedKeys.insert(key);
        if (runOutcomes[i].outcomeCase() == RunEntryOutcome::Case::stillRefreshing) {
            refreshingKeys.insert(key);
        }
        if (!runOutcomes[i].isNotSucceeded()) {
            continue;
        }
        if (std::optional<RunIssue> issue = RefreshStatusText::issue(outcomes[i])) {
            fresh.insert_or_assign(key, issue->awaitingServerRead(displayGeneration_));
        }
    }
    setRunIssues(RunIssue::mergeAfterRun(runIssues_, checkedKeys, fresh, allCards, refreshingKeys));
}

std::string AppState::recordRefreshFailure(const std::exception_ptr& error) {
    assertMainThread();
    ErrorClassification classification = ErrorClassifier::classify(error);
    ConsecutiveTransientFailures failures = transientFailures_;
    if (failures.record(classification)) {
        classification = classification.escalated(failures.count);
    }
    setTransientFailures(failures);
    return captureOperationError(classification, "refreshNow");
}

void AppState::markKeychainUnavailable(SecretItem item, const std::exception_ptr& error, bool screenLocked) {
    assertMainThread();
    const KeychainFailureKind kind = KeychainFailureKind::classify(error, screenLocked);
    setConfigState(ConfigState::keychainUnavailable(kind));
    if (item == SecretItem::apiKey) {
        setAPIKeyPresence(SecretPresence::cannotCheck(kind));
    } else {
        setVaultPasswordPresence(SecretPresence::cannotCheck(kind));
    }
    if (kind != KeychainFailureKind::lockedScreen) {
        setRunLevelWarning(true);
    }
}

namespace detail {

RefreshEventProbe refreshEventProbe(AppState& state) {
    auto ticket = std::make_shared<AppState::RunTicket>();
    return RefreshEventProbe{state.refreshEventHandler(state.accountGeneration_, ticket), [ticket] { ticket->ended = true; }};
}

}  // namespace detail

}  // namespace outlayer
