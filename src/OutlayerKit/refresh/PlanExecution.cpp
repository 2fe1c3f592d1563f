#include "OutlayerKit/refresh/PlanExecution.h"

#include "OutlayerKit/programs/ProgramInterpreter.h"
#include "OutlayerKit/refresh/EntryRecords.h"

#include <exception>

namespace outlayer {

PlanExecution::PlanExecution(BrokerClient& broker, Clock now) : broker_(broker), now_(std::move(now)) {}

std::vector<JSONValue> PlanExecution::execute(const JSONValue& plan, const SignFunction& sign,
                                              const std::optional<std::string>& signingToken, double deadline,
                                              std::stop_token stopToken) const {
    if (const JSONValue* program = plan.member("program"); program != nullptr && program->objectValue() != nullptr) {
        return runProgram(plan, *program, sign, signingToken, deadline, std::move(stopToken));
    }
    const JSONValue* requests = plan.member("requests");
    const JSONValue::Array* elements = requests != nullptr ? requests->arrayValue() : nullptr;
    if (elements == nullptr) {
        return {};
    }
    return runRequests(*elements, sign, signingToken, deadline, std::move(stopToken));
}

std::vector<JSONValue> PlanExecution::runProgram(const JSONValue& plan, const JSONValue& program,
                                                 const SignFunction& sign,
                                                 const std::optional<std::string>& signingToken, double deadline,
                                                 std::stop_token stopToken) const {
    try {
        return ProgramInterpreter::runProgram(program, sign, signingToken, broker_, ProgramInterpreter::systemClock,
                                              waitBudget(deadline), std::move(stopToken));
    } catch (const BrokerForwardCapError&) {
        return {BrokerClient::syntheticForwardCapResponse(
            EntryRecords::firstRequestURL(plan).value_or("synthetic://forward_cap_exceeded"),
            EntryRecords::purposeOr(plan, "forward_cap_exceeded"))};
    } catch (...) {
        // What the steps recorded before the failure is dropped: one record stands for the program.
        return {BrokerClient::providerErrorResponse(502, EntryRecords::purposeOr(plan, "missing_credentials"),
                                                    EntryRecords::errorDescription(std::current_exception()))};
    }
}

std::vector<JSONValue> PlanExecution::runRequests(const JSONValue::Array& requests, const SignFunction& sign,
                                                  const std::optional<std::string>& signingToken, double deadline,
                                                  std::stop_token stopToken) const {
    std::vector<JSONValue> records;
    records.reserve(requests.size());
    const BrokerClient::WaitBudget canWait = waitBudget(deadline);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const BrokerConcreteRequest request(requests[i]);
        if (now_() >= deadline) {
            for (std::size_t rest = i; rest < requests.size(); ++rest) {
                records.push_back(BrokerClient::syntheticDeadline(BrokerConcreteRequest(requests[rest])));
            }
            break;
        }
        try {
            const BrokerResponse response = broker_.forwardWithRetry(
                [&] { return BrokerClient::buildForwardRequest(request, sign, signingToken); }, canWait, stopToken);
            records.push_back(BrokerClient::toRawResponsePayload(request, response));
        } catch (const BrokerForwardCapError&) {
            records.push_back(BrokerClient::syntheticForwardCapResponse(request.url, request.purpose));
        } catch (const BrokerRunDeadlineError&) {
            records.push_back(BrokerClient::syntheticDeadline(request));
        } catch (const BrokerError& error) {
            records.push_back(BrokerClient::syntheticBrokerFailure(request, error));
        } catch (...) {
            records.push_back(BrokerClient::providerErrorResponse(
                502, request.purpose, EntryRecords::errorDescription(std::current_exception())));
        }
    }
    return records;
}

BrokerClient::WaitBudget PlanExecution::waitBudget(double deadline) const {
    return [this, deadline](double seconds) { return deadline > now_() + seconds; };
}

}  // namespace outlayer
