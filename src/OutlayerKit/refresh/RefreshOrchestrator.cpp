#include "OutlayerKit/refresh/RefreshOrchestrator.h"

#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/core/CancellableSleep.h"
#include "OutlayerKit/programs/ProgramDecoding.h"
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

const JSONValue* planMember(const std::optional<JSONValue>& plan, std::string_view key) {
    return plan && plan->objectValue() != nullptr ? plan->member(key) : nullptr;
}

// The first element of the plan's "requests" when that is an array.
const JSONValue* firstRequest(const std::optional<JSONValue>& plan) {
    const JSONValue* requests = planMember(plan, "requests");
    return requests != nullptr ? requests->element(0) : nullptr;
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

std::string RefreshOrchestrator::planPurpose(const std::optional<JSONValue>& plan) {
    const JSONValue* program = planMember(plan, "program");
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

std::optional<std::string> RefreshOrchestrator::firstRequestURL(const std::optional<JSONValue>& plan) {
    const JSONValue* first = firstRequest(plan);
    const std::string* url = first != nullptr && first->objectValue() != nullptr ? textMember(first, "url") : nullptr;
    return url != nullptr ? std::optional(*url) : std::nullopt;
}

JSONValue RefreshOrchestrator::makeSkipRecord(const std::optional<JSONValue>& plan, std::string_view reason,
                                              std::string_view detail) {
    const std::string url = firstRequestURL(plan).value_or("synthetic://" + std::string(reason));
    std::string purpose = planPurpose(plan);
    if (purpose.empty()) {
        purpose = reason;
    }
    return BrokerClient::syntheticSkipResponse(url, purpose, reason, detail);
}

}  // namespace outlayer
