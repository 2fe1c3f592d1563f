#include "OutlayerKit/refresh/RefreshOrchestrator.h"

#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/Signers.h"
#include "OutlayerKit/core/CancellableSleep.h"
#include "OutlayerKit/oauth/RotationAborted.h"
#include "OutlayerKit/programs/ProgramDecoding.h"
#include "OutlayerKit/programs/ProgramInterpreter.h"
#include "OutlayerKit/refresh/RefreshFatalError.h"
#include "OutlayerKit/refresh/RunEntryOutcome.h"
#include "OutlayerKit/vault/Vault.h"
#include "OutlayerKit/wire/DecodingError.h"
#include "OutlayerKit/wire/ProviderInfo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace outlayer {

namespace {

using TextSet = std::set<std::string, std::less<>>;

const std::string* textMember(const JSONValue* object, std::string_view key) {
    const JSONValue* member = object != nullptr ? object->member(key) : nullptr;
    return member != nullptr ? member->stringValue() : nullptr;
}

// The first element of the plan's "requests" when that is an array.
const JSONValue* firstRequest(const JSONValue* plan) {
    const JSONValue* requests = plan != nullptr && plan->objectValue() != nullptr ? plan->member("requests") : nullptr;
    return requests != nullptr ? requests->element(0) : nullptr;
}

std::string purposeOf(const JSONValue* plan) {
    const JSONValue* program = plan != nullptr && plan->objectValue() != nullptr ? plan->member("program") : nullptr;
    if (program != nullptr && program->objectValue() != nullptr) {
        if (const std::string* purpose = textMember(program, "purpose"); purpose != nullptr && !purpose->empty()) {
            return *purpose;
        }
    }
    const JSONValue* first = firstRequest(plan);
    if (first != nullptr && first->objectValue() != nullptr) {
        if (const std::string* purpose = textMember(first, "purpose"); purpose != nullptr && !purpose->empty()) {
            return *purpose;
        }
    }
    return {};
}

std::optional<std::string> firstURLOf(const JSONValue* plan) {
    const JSONValue* first = firstRequest(plan);
    const std::string* url = first != nullptr && first->objectValue() != nullptr ? textMember(first, "url") : nullptr;
    return url != nullptr ? std::optional(*url) : std::nullopt;
}

// The plan's purpose, or `fallback` when it has none.
std::string purposeOr(const JSONValue* plan, std::string_view fallback) {
    std::string purpose = purposeOf(plan);
    return purpose.empty() ? std::string(fallback) : purpose;
}

const JSONValue* pointer(const std::optional<JSONValue>& value) { return value ? &*value : nullptr; }

// U+2014, as the service's own sentences write it.
constexpr std::string_view emDash = "\xE2\x80\x94";

// The description of an error for records and messages: the text of our own error types, which
// never carries a secret, a URL with a query or a body.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// A non-empty text member of the routing.
std::optional<std::string> routingText(const JSONValue* routing, std::string_view key) {
    const std::string* text = textMember(routing, key);
    return text != nullptr && !text->empty() ? std::optional(*text) : std::nullopt;
}

using Resolution = RefreshOrchestrator::CredentialResolution;

Resolution skip(std::string reason, std::string detail) {
    return Resolution{Resolution::Skip{std::move(reason), std::move(detail)}};
}

Resolution oauthFailure(const std::exception_ptr& error) {
    return Resolution{Resolution::OAuthFailure{OAuthError(describe(error), 502)}};
}

std::optional<std::string> unsupportedSigningScheme(const JSONValue* signedAuth) {
    if (signedAuth == nullptr || signedAuth->isNull()) {
        return std::nullopt;
    }
    std::string kindText = "undefined";
    if (signedAuth->objectValue() != nullptr) {
        const JSONValue* kind = signedAuth->member("kind");
        if (kind == nullptr) {
            kindText = "undefined";
        } else if (kind->isNull()) {
            kindText = "null";
        } else if (const std::string* text = kind->stringValue();
                   text != nullptr && std::find(RefreshOrchestrator::supportedSignedAuthKinds.begin(),
                                                RefreshOrchestrator::supportedSignedAuthKinds.end(),
                                                *text) != RefreshOrchestrator::supportedSignedAuthKinds.end()) {
            return std::nullopt;
        } else {
            kindText = ProgramInterpreter::stringify(*kind);
        }
    }
    return "signed_auth kind '" + kindText + "'";
}

}  // namespace

double RefreshOrchestrator::defaultNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RefreshOrchestrator::defaultSleep(double seconds, std::stop_token stopToken) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return;
    }
    // Far beyond any wait of a run, and well inside the nanosecond count's range.
    constexpr double longestSleep = 1e9;
    const auto duration = std::chrono::duration<double>(std::min(seconds, longestSleep));
    sleepUnlessStopped(std::chrono::duration_cast<std::chrono::nanoseconds>(duration), std::move(stopToken));
}

const TextSet& RefreshOrchestrator::settledEntryStates() {
    static const TextSet states = {"success",   "failed",    "rate_limited",        "reauth_required",
                                   "skipped",   "cancelled", "forward_cap_exceeded"};
    return states;
}

const TextSet& RefreshOrchestrator::grantChangeReasons() {
    static const TextSet reasons = {"oauth_sentinel_vanished", "oauth_rotation_superseded"};
    return reasons;
}

const TextSet& RefreshOrchestrator::clientLagCodes() {
    static const TextSet codes = {std::string(unsupportedCredentialKindCode), std::string(unsupportedPlanKindCode)};
    return codes;
}

RefreshOrchestrator::CredentialKindSupport RefreshOrchestrator::credentialKindSupport(
    const std::optional<std::string>& kind) {
    static constexpr std::array<std::string_view, 4> implemented = {"vault_key", "oauth_mint",
                                                                    "oauth_installation_grant", "broker_queued"};
    const std::string_view name = kind ? std::string_view(*kind) : std::string_view("vault_key");
    return std::find(implemented.begin(), implemented.end(), name) != implemented.end()
               ? CredentialKindSupport::supported
               : CredentialKindSupport::notImplemented;
}

std::optional<std::string> RefreshOrchestrator::firstUnsupportedPlanKind(const std::optional<JSONValue>& plan) {
    if (!plan || plan->objectValue() == nullptr) {
        return std::nullopt;
    }
    if (auto scheme = unsupportedSigningScheme(plan->member("signed_auth"))) {
        return scheme;
    }
    const JSONValue* program = plan->member("program");
    if (program != nullptr && !program->isNull()) {
        const DecodedProgram decoded = ProgramInterpreter::decodeProgram(*program);
        if (auto kind = ProgramInterpreter::firstUnsupportedStepKind(decoded.steps)) {
            return "program step kind '" + *kind + "'";
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> RefreshOrchestrator::grantChangedCards(
    const std::vector<EntryOutcome>& outcomes) {
    std::vector<std::pair<std::string, std::string>> cards;
    for (const EntryOutcome& outcome : outcomes) {
        if (outcome.skipReason && grantChangeReasons().contains(*outcome.skipReason)) {
            cards.emplace_back(ProviderInfo::cardKey(outcome.providerID, outcome.instanceKey), *outcome.skipReason);
        }
    }
    return cards;
}

std::vector<std::pair<std::string, std::optional<std::string>>> RefreshOrchestrator::clientLagUpdates(
    const std::vector<EntryOutcome>& outcomes) {
    std::vector<std::pair<std::string, std::optional<std::string>>> updates;
    updates.reserve(outcomes.size());
    for (const EntryOutcome& outcome : outcomes) {
        std::optional<std::string> code;
        if (outcome.skipReason && clientLagCodes().contains(*outcome.skipReason)) {
            code = outcome.skipReason;
        }
        updates.emplace_back(ProviderInfo::cardKey(outcome.providerID, outcome.instanceKey), std::move(code));
    }
    return updates;
}

RefreshOrchestrator::QueuedSplit RefreshOrchestrator::splitQueuedEntries(const std::vector<FetchEntry>& entries,
                                                                         const EventHandler& onEvent) {
    QueuedSplit split;
    for (const FetchEntry& entry : entries) {
        const bool pending = entry.state.value_or("pending") == "pending";
        const JSONValue* routing = entry.credential ? &*entry.credential : nullptr;
        const std::string* kind = routing != nullptr && routing->objectValue() != nullptr ? textMember(routing, "kind")
                                                                                          : nullptr;
        if (pending && kind != nullptr && *kind == "broker_queued") {
            split.queued.push_back(entry);
        } else {
            split.rest.push_back(entry);
        }
    }
    if (onEvent) {
        for (const FetchEntry& entry : split.queued) {
            onEvent(RefreshEvent{RefreshEvent::EntryStarted{entry.providerID, entry.instanceKey, entry.instanceLabel}});
        }
    }
    return split;
}

RefreshOrchestrator::PoolResult RefreshOrchestrator::runPool(const std::vector<FetchEntry>& entries,
                                                             std::int64_t concurrency, const EntryPool::Work& work,
                                                             double deadline, const Clock& clock) {
    if (entries.empty()) {
        return {};
    }
    const std::size_t workerCount =
        concurrency > 0 ? std::min(entries.size(), static_cast<std::size_t>(concurrency)) : std::size_t{1};
    EntryPool pool(entries.size());
    std::vector<std::exception_ptr> failures(workerCount);
    {
        std::vector<std::jthread> workers;
        workers.reserve(workerCount);
        for (std::size_t i = 0; i < workerCount; ++i) {
            workers.emplace_back([&, i] {
                try {
                    pool.runWorker(entries, work, deadline, clock);
                } catch (...) {
                    // The entry work turns every failure into an outcome; this is only a last guard
                    // so that a worker never ends the process.
                    failures[i] = std::current_exception();
                }
            });
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return {pool.collectedOutcomes(), pool.stopped()};
}

EntryOutcome RefreshOrchestrator::passThroughOutcome(const FetchEntry& entry) {
    EntryOutcome outcome;
    outcome.providerID = entry.providerID;
    outcome.instanceKey = entry.instanceKey;
    outcome.instanceLabel = entry.instanceLabel;
    outcome.state = entry.state.value_or("skipped");
    outcome.errorMessage = entry.errorMessage && !entry.errorMessage->empty() ? entry.errorMessage : entry.skipReason;
    return outcome;
}

std::string RefreshOrchestrator::planPurpose(const std::optional<JSONValue>& plan) { return purposeOf(pointer(plan)); }

std::optional<std::string> RefreshOrchestrator::firstRequestURL(const std::optional<JSONValue>& plan) {
    return firstURLOf(pointer(plan));
}

JSONValue RefreshOrchestrator::makeSkipRecord(const std::optional<JSONValue>& plan, std::string_view reason,
                                              std::string_view detail) {
    return BrokerClient::syntheticSkipResponse(firstURLOf(pointer(plan)).value_or("synthetic://" + std::string(reason)),
                                               purposeOr(pointer(plan), reason), reason, detail);
}

namespace detail {

void useVaultIterationFloor(RefreshOrchestrator& orchestrator, std::int64_t minimumIterations) {
    orchestrator.vaultIterationFloor_ = minimumIterations;
}

}  // namespace detail

RefreshOrchestrator::RefreshOrchestrator(std::string_view baseURL, std::string apiKey,
                                         std::shared_ptr<const HTTPTransport> transport, std::int64_t concurrency,
                                         double runBudget, Clock now, Sleep sleep)
    : apiClient_(baseURL, apiKey, transport),
      brokerClient_(BrokerClient::brokerURL(baseURL), apiKey, transport, 100, 5, 0.5, 2.0),
      oauthClient_(OAuthBrokerClient::oauthURL(baseURL), apiKey, transport),
      concurrency_(concurrency),
      now_(now ? std::move(now) : Clock(defaultNow)),
      sleep_(sleep ? std::move(sleep) : Sleep(defaultSleep)),
      runBudget_(runBudget) {}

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

BrokerClient::WaitBudget RefreshOrchestrator::waitBudget(double deadline) const {
    return [this, deadline](double seconds) { return deadline > now_() + seconds; };
}

OAuthResolver RefreshOrchestrator::makeResolver(VaultDocument document, JWECompact::Params params,
                                                std::int64_t revision, std::string_view password) const {
    if (vaultIterationFloor_ != JWECompact::minimumIterations) {
        return outlayer::detail::resolverWithIterationFloor(vaultIterationFloor_, oauthClient_, apiClient_,
                                                            std::move(document), std::move(params), revision, password);
    }
    return OAuthResolver(oauthClient_, apiClient_, std::move(document), std::move(params), revision, password);
}

RefreshResult RefreshOrchestrator::run(std::string_view vaultPassword,
                                       const std::optional<std::vector<std::string>>& providers,
                                       const std::optional<std::string>& instanceKey, const EventHandler& onEvent,
                                       std::stop_token stopToken) {
    setSubmitFailures({});
    const double deadline = now_() + runBudget_;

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
        opened = vaultIterationFloor_ != JWECompact::minimumIterations
                     ? Vault::detail::decryptWithin(blob->jwe, vaultPassword, vaultIterationFloor_,
                                                    JWECompact::maximumIterations, stopToken)
                     : Vault::decrypt(blob->jwe, vaultPassword, stopToken);
    } catch (...) {
        throw RefreshFatalError::vaultDecryptFailed(FailureCause<VaultError>::from(std::current_exception()));
    }
    OAuthResolver resolver = makeResolver(std::move(opened.document), std::move(opened.params), blob->revision,
                                          vaultPassword);

    FetchRunCreation creation;
    try {
        creation = apiClient_.createFetchRun(providers, instanceKey, stopToken);
        // An answer of another shape reads as a run without an id; going on would finalize a run
        // that does not exist and report success.
        if (creation.runID.empty()) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, {CodingPathComponent::key("run_id")},
                                "the run has no id");
        }
    } catch (...) {
        throw RefreshFatalError::apiError(FailureCause<APIError>::from(std::current_exception()), RefreshStep::createRun);
    }
    const std::string& runID = creation.runID;

    const std::int64_t nowSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const QueuedSplit split = splitQueuedEntries(creation.fetches, onEvent);
    const auto entryWork = [&](const FetchEntry& entry) {
        if (onEvent) {
            onEvent(RefreshEvent{RefreshEvent::EntryStarted{entry.providerID, entry.instanceKey, entry.instanceLabel}});
        }
        EntryOutcome outcome = runEntry(entry, resolver, runID, nowSeconds, deadline, stopToken);
        if (onEvent) {
            onEvent(RefreshEvent{RefreshEvent::EntryFinished{outcome}});
        }
        return outcome;
    };
    PoolResult pool = runPool(split.rest, concurrency_, entryWork, deadline, now_);

    if (pool.stopped) {
        // The client's finalize already makes the one retry after a second.
        try {
            apiClient_.finalizeRun(runID, true, stopToken);
        } catch (...) {
            if (onEvent) {
                onEvent(RefreshEvent{RefreshEvent::CancelFinalizeFailed{
                    FailureCause<APIError>::from(std::current_exception())}});
            }
        }
        throw RefreshFatalError::deadlineExceeded();
    }

    FetchRunStatus status;
    try {
        status = apiClient_.finalizeRun(runID, false, stopToken);
    } catch (...) {
        throw RefreshFatalError::apiError(FailureCause<APIError>::from(std::current_exception()),
                                          RefreshStep::finalizeRun);
    }
    // Always this run's id: an answer naming another run is not followed.
    while (status.status == "running" && deadline > now_() + statusPollInterval) {
        sleep_(statusPollInterval, stopToken);
        try {
            status = apiClient_.fetchRun(runID, stopToken);
        } catch (...) {
            break;
        }
    }

    std::vector<EntryOutcome> outcomes = std::move(pool.outcomes);
    for (EntryOutcome& outcome : queuedOutcomes(split.queued, status, onEvent)) {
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

std::vector<EntryOutcome> RefreshOrchestrator::queuedOutcomes(const std::vector<FetchEntry>& queued,
                                                              const FetchRunStatus& status,
                                                              const EventHandler& onEvent) const {
    std::vector<EntryOutcome> outcomes;
    outcomes.reserve(queued.size());
    for (const FetchEntry& entry : queued) {
        EntryOutcome outcome;
        outcome.providerID = entry.providerID;
        outcome.instanceKey = entry.instanceKey;
        outcome.instanceLabel = entry.instanceLabel;
        outcome.state = "refreshing";
        // The first settled report for the card; unsettled ones are passed over.
        const auto settled = std::find_if(status.providers.begin(), status.providers.end(), [&](const auto& summary) {
            return summary.providerID == entry.providerID && summary.instanceKey == entry.instanceKey &&
                   settledEntryStates().contains(summary.state);
        });
        if (settled != status.providers.end()) {
            outcome.state = settled->state;
            outcome.eventsIngested = settled->eventsIngested;
            outcome.errorMessage = settled->errorMessage;
        }
        if (onEvent) {
            onEvent(RefreshEvent{RefreshEvent::EntryFinished{outcome}});
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

EntryOutcome RefreshOrchestrator::runEntry(const FetchEntry& entry, OAuthResolver& resolver, const std::string& runID,
                                           std::int64_t nowSeconds, double deadline, std::stop_token stopToken) {
    if (!entry.plan || entry.state.value_or("pending") != "pending") {
        return passThroughOutcome(entry);
    }
    const JSONValue& plan = *entry.plan;
    const std::string purpose = purposeOr(&plan, "missing_credentials");

    std::vector<JSONValue> records;
    std::string fallbackState = "failed";
    // The outcome's message unless the service's answer has one.
    std::optional<std::string> pathMessage;
    std::optional<std::string> submitFailedMessage;
    std::optional<std::string> skipReason;

    const CredentialResolution resolution = checkPlanAndResolve(entry, resolver, stopToken);
    if (const auto* credential = std::get_if<CredentialResolution::Credential>(&resolution.value)) {
        SignFunction sign;
        try {
            sign = Signers::buildPlanSigner(plan, credential->secret, nowSeconds);
        } catch (...) {
            pathMessage = describe(std::current_exception());
            records.push_back(BrokerClient::providerErrorResponse(502, purpose, *pathMessage));
        }
        if (sign) {
            records = executePlan(plan, sign, entry.signingToken, deadline, stopToken);
            submitFailedMessage = "Couldn't send results to Outlayer " + std::string(emDash) + " try Refresh again.";
        }
    } else if (const auto* skipped = std::get_if<CredentialResolution::Skip>(&resolution.value)) {
        records.push_back(makeSkipRecord(entry.plan, skipped->reason, skipped->detail));
        fallbackState = "skipped";
        pathMessage = skipped->detail;
        skipReason = skipped->reason;
    } else if (const auto* missing = std::get_if<CredentialResolution::MissingCredentials>(&resolution.value)) {
        records.push_back(BrokerClient::providerErrorResponse(401, purpose, missing->detail));
        pathMessage = missing->detail;
    } else if (const auto* failure = std::get_if<CredentialResolution::OAuthFailure>(&resolution.value)) {
        const OAuthError& error = failure->error;
        records.push_back(BrokerClient::providerErrorResponse(
            error.status(), purpose, error.message(),
            error.status() == 409 ? std::optional<std::string>("reauth_required") : std::nullopt, error.reason()));
        pathMessage = error.message();
    }
    if (!submitFailedMessage) {
        submitFailedMessage = pathMessage;
    }

    EntryOutcome outcome;
    outcome.providerID = entry.providerID;
    outcome.instanceKey = entry.instanceKey;
    outcome.instanceLabel = entry.instanceLabel;
    outcome.skipReason = skipReason;
    try {
        const SubmitResult answer =
            apiClient_.submitResponses(runID, entry.providerID, entry.instanceKey, records, stopToken);
        outcome.state = answer.state.value_or(fallbackState);
        outcome.eventsIngested = answer.eventsIngested.value_or(0);
        outcome.errorMessage =
            answer.errorMessage && !answer.errorMessage->empty() ? answer.errorMessage : pathMessage;
    } catch (...) {
        outcome.state = fallbackState;
        outcome.errorMessage = submitFailedMessage;
        if (RunEntryOutcome::fromStatus(fallbackState) != RunEntryOutcome::succeeded()) {
            recordSubmitFailure(ProviderInfo::cardKey(entry.providerID, entry.instanceKey),
                                FailureCause<APIError>::from(std::current_exception()));
        }
    }
    return outcome;
}

RefreshOrchestrator::CredentialResolution RefreshOrchestrator::checkPlanAndResolve(const FetchEntry& entry,
                                                                                   OAuthResolver& resolver,
                                                                                   std::stop_token stopToken) {
    if (const std::optional<std::string> unsupported = firstUnsupportedPlanKind(entry.plan)) {
        return skip(std::string(unsupportedPlanKindCode),
                    *unsupported + " is not supported by this client " + std::string(emDash) + " update it");
    }
    return resolveCredential(entry, resolver, std::move(stopToken));
}

RefreshOrchestrator::CredentialResolution RefreshOrchestrator::resolveCredential(const FetchEntry& entry,
                                                                                 OAuthResolver& resolver,
                                                                                 std::stop_token stopToken) {
    // The resolver's current copy: a key written back by another entry's rotation is seen.
    if (const auto vaultEntry = resolver.document().entryFor(entry.providerID, entry.instanceKey);
        vaultEntry && !vaultEntry->apiKey.empty()) {
        return CredentialResolution{CredentialResolution::Credential{vaultEntry->apiKey}};
    }
    const JSONValue* routing =
        entry.credential && entry.credential->objectValue() != nullptr ? &*entry.credential : nullptr;
    const std::string* kindText = textMember(routing, "kind");
    const std::optional<std::string> kind = kindText != nullptr ? std::optional(*kindText) : std::nullopt;
    const std::string& provider = entry.providerID;

    if (kind == "oauth_mint") {
        const auto sentinelKey = routingText(routing, "sentinel_key");
        const auto mintPath = routingText(routing, "mint_path");
        if (!sentinelKey || !mintPath) {
            return CredentialResolution{CredentialResolution::MissingCredentials{
                "malformed oauth_mint routing for '" + provider + "' " + std::string(emDash) +
                " missing sentinel_key or mint_path; check the plugin's credential_routing() override"}};
        }
        try {
            return CredentialResolution{
                CredentialResolution::Credential{resolver.accessToken(provider, *sentinelKey, *mintPath, stopToken)}};
        } catch (const RotationAborted& aborted) {
            switch (aborted.outcome()) {
                case RotationPersistOutcome::persisted: return skip("no_credentials", aborted.message());
                case RotationPersistOutcome::sentinelVanished: return skip("oauth_sentinel_vanished", aborted.message());
                case RotationPersistOutcome::superseded: return skip("oauth_rotation_superseded", aborted.message());
            }
            return oauthFailure(std::current_exception());
        } catch (const OAuthError& error) {
            return CredentialResolution{CredentialResolution::OAuthFailure{error}};
        } catch (...) {
            return oauthFailure(std::current_exception());
        }
    }

    if (kind == "oauth_installation_grant") {
        const auto grantPath = routingText(routing, "grant_path");
        const auto mintPath = routingText(routing, "mint_path");
        if (!grantPath || !mintPath) {
            return CredentialResolution{CredentialResolution::MissingCredentials{
                "malformed oauth_installation_grant routing for '" + provider + "' " + std::string(emDash) +
                " missing grant_path or mint_path; check the plugin's credential_routing() override"}};
        }
        try {
            return CredentialResolution{CredentialResolution::Credential{
                resolver.installationToken(provider, entry.instanceKey, *grantPath, *mintPath, stopToken)}};
        } catch (const OAuthError& error) {
            return CredentialResolution{CredentialResolution::OAuthFailure{error}};
        } catch (...) {
            return oauthFailure(std::current_exception());
        }
    }

    if (kind && credentialKindSupport(kind) == CredentialKindSupport::notImplemented) {
        return skip(std::string(unsupportedCredentialKindCode),
                    "credential kind '" + *kind + "' is not supported by this client " + std::string(emDash) +
                        " update it");
    }

    const JSONValue* config =
        entry.publicConfig && entry.publicConfig->objectValue() != nullptr ? &*entry.publicConfig : nullptr;
    const std::string* subscriptionOnly = textMember(config, "subscription_only");
    if (subscriptionOnly != nullptr && *subscriptionOnly == "true") {
        return skip("no_credentials", "subscription-only card " + std::string(emDash) + " no credential to fetch");
    }
    return CredentialResolution{
        CredentialResolution::MissingCredentials{"no credential configured for '" + provider + "'"}};
}

std::vector<JSONValue> RefreshOrchestrator::executePlan(const JSONValue& plan, const SignFunction& sign,
                                                        const std::optional<std::string>& signingToken,
                                                        double deadline, std::stop_token stopToken) {
    const JSONValue* program = plan.objectValue() != nullptr ? plan.member("program") : nullptr;
    if (program == nullptr || program->objectValue() == nullptr) {
        return runRequests(plan, sign, signingToken, deadline, std::move(stopToken));
    }
    try {
        return ProgramInterpreter::runProgram(*program, sign, signingToken, brokerClient_,
                                              ProgramInterpreter::systemClock, waitBudget(deadline),
                                              std::move(stopToken));
    } catch (const BrokerForwardCapError&) {
        return {BrokerClient::syntheticForwardCapResponse(firstURLOf(&plan).value_or("synthetic://forward_cap_exceeded"),
                                                          purposeOr(&plan, "forward_cap_exceeded"))};
    } catch (...) {
        // What the steps recorded before the failure is dropped: one record stands for the program.
        return {BrokerClient::providerErrorResponse(502, purposeOr(&plan, "missing_credentials"),
                                                    describe(std::current_exception()))};
    }
}

std::vector<JSONValue> RefreshOrchestrator::runRequests(const JSONValue& plan, const SignFunction& sign,
                                                        const std::optional<std::string>& signingToken,
                                                        double deadline, std::stop_token stopToken) {
    const JSONValue* requests = plan.objectValue() != nullptr ? plan.member("requests") : nullptr;
    const JSONValue::Array* elements = requests != nullptr ? requests->arrayValue() : nullptr;
    std::vector<JSONValue> records;
    if (elements == nullptr) {
        return records;
    }
    records.reserve(elements->size());
    const BrokerClient::WaitBudget canWait = waitBudget(deadline);
    for (std::size_t i = 0; i < elements->size(); ++i) {
        const BrokerConcreteRequest request((*elements)[i]);
        if (now_() >= deadline) {
            for (std::size_t rest = i; rest < elements->size(); ++rest) {
                records.push_back(BrokerClient::syntheticDeadline(BrokerConcreteRequest((*elements)[rest])));
            }
            break;
        }
        try {
            const BrokerResponse response = brokerClient_.forwardWithRetry(
                [&] { return BrokerClient::buildForwardRequest(request, sign, signingToken); }, canWait, stopToken);
            records.push_back(BrokerClient::toRawResponsePayload(request, response));
        } catch (const BrokerForwardCapError&) {
            records.push_back(BrokerClient::syntheticForwardCapResponse(request.url, request.purpose));
        } catch (const BrokerRunDeadlineError&) {
            records.push_back(BrokerClient::syntheticDeadline(request));
        } catch (const BrokerError& error) {
            records.push_back(BrokerClient::syntheticBrokerFailure(request, error));
        } catch (...) {
            records.push_back(
                BrokerClient::providerErrorResponse(502, request.purpose, describe(std::current_exception())));
        }
    }
    return records;
}

}  // namespace outlayer
