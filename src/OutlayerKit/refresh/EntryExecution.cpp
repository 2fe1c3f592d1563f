#include "OutlayerKit/refresh/EntryExecution.h"

#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/Signers.h"
#include "OutlayerKit/refresh/CredentialResolution.h"
#include "OutlayerKit/refresh/EntryRecords.h"
#include "OutlayerKit/refresh/RunEntryOutcome.h"

#include <exception>
#include <vector>

namespace outlayer {

namespace {

// What one resolution leads to before anything is submitted.
struct EntryPath {
    std::vector<JSONValue> records;
    // The outcome's state when the service's answer has none.
    std::string fallbackState = "failed";
    // The outcome's message unless the service's answer has one.
    std::optional<std::string> message;
    // The message when the submission fails.
    std::optional<std::string> submitFailedMessage;
    std::optional<std::string> skipReason;
};

EntryOutcome outcomeFor(const FetchEntry& entry) {
    EntryOutcome outcome;
    outcome.providerID = entry.providerID;
    outcome.instanceKey = entry.instanceKey;
    outcome.instanceLabel = entry.instanceLabel;
    return outcome;
}

}  // namespace

EntryExecution::EntryExecution(const APIClient& apiClient, PlanExecution plans)
    : apiClient_(apiClient), plans_(std::move(plans)) {}

EntryOutcome EntryExecution::passThroughOutcome(const FetchEntry& entry) {
    EntryOutcome outcome = outcomeFor(entry);
    outcome.state = entry.state.value_or("skipped");
    outcome.errorMessage = entry.errorMessage && !entry.errorMessage->empty() ? entry.errorMessage : entry.skipReason;
    return outcome;
}

EntryExecution::Result EntryExecution::run(const FetchEntry& entry, OAuthResolver& resolver, const std::string& runID,
                                           std::int64_t nowSeconds, double deadline, std::stop_token stopToken) const {
    if (!entry.plan || entry.state.value_or("pending") != "pending") {
        return {passThroughOutcome(entry), std::nullopt};
    }
    const JSONValue& plan = *entry.plan;
    const std::string purpose = EntryRecords::purposeOr(entry.plan, "missing_credentials");

    EntryPath path;
    const CredentialResolution resolution = CredentialResolution::forEntry(entry, resolver, stopToken);
    if (const auto* credential = std::get_if<CredentialResolution::Credential>(&resolution.value)) {
        SignFunction sign;
        try {
            sign = Signers::buildPlanSigner(plan, credential->secret, nowSeconds);
        } catch (...) {
            path.message = EntryRecords::errorDescription(std::current_exception());
            path.records.push_back(BrokerClient::providerErrorResponse(502, purpose, *path.message));
        }
        if (sign) {
            path.records = plans_.execute(plan, sign, entry.signingToken, deadline, stopToken);
            path.submitFailedMessage =
                "Couldn't send results to Outlayer " + std::string(EntryRecords::emDash) + " try Refresh again.";
        }
    } else if (const auto* skipped = std::get_if<CredentialResolution::Skip>(&resolution.value)) {
        path.records.push_back(EntryRecords::skipRecord(entry.plan, skipped->reason, skipped->detail));
        path.fallbackState = "skipped";
        path.message = skipped->detail;
        path.skipReason = skipped->reason;
    } else if (const auto* missing = std::get_if<CredentialResolution::MissingCredentials>(&resolution.value)) {
        path.records.push_back(BrokerClient::providerErrorResponse(401, purpose, missing->detail));
        path.message = missing->detail;
    } else if (const auto* failure = std::get_if<CredentialResolution::OAuthFailure>(&resolution.value)) {
        const OAuthError& error = failure->error;
        path.records.push_back(BrokerClient::providerErrorResponse(
            error.status(), purpose, error.message(),
            error.status() == 409 ? std::optional<std::string>("reauth_required") : std::nullopt, error.reason()));
        path.message = error.message();
    }

    Result result{outcomeFor(entry), std::nullopt};
    EntryOutcome& outcome = result.outcome;
    outcome.skipReason = path.skipReason;
    try {
        const SubmitResult answer =
            apiClient_.submitResponses(runID, entry.providerID, entry.instanceKey, path.records, stopToken);
        outcome.state = answer.state.value_or(path.fallbackState);
        outcome.eventsIngested = answer.eventsIngested.value_or(0);
        outcome.errorMessage =
            answer.errorMessage && !answer.errorMessage->empty() ? answer.errorMessage : path.message;
    } catch (...) {
        outcome.state = path.fallbackState;
        outcome.errorMessage = path.submitFailedMessage ? path.submitFailedMessage : path.message;
        if (RunEntryOutcome::fromStatus(path.fallbackState) != RunEntryOutcome::succeeded()) {
            result.submitFailure = FailureCause<APIError>::from(std::current_exception());
        }
    }
    return result;
}

}  // namespace outlayer
