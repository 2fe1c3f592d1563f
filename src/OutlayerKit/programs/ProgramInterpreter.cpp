#include "OutlayerKit/programs/ProgramInterpreter.h"

#include "OutlayerKit/broker/BrokerError.h"

#include <chrono>
#include <variant>

namespace outlayer::ProgramInterpreter {

namespace {

// Appends a failure record and stops the program.
bool fail(int status, std::string_view message, const RunContext& context, Records& records) {
    records.push_back(BrokerClient::providerErrorResponse(status, context.purpose, message));
    return false;
}

bool isFalsey(const std::map<std::string, std::string>& values, const std::string& name) {
    const auto found = values.find(name);
    return found == values.end() || found->second.empty() || found->second == "false";
}

}  // namespace

double systemClock() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(sinceStart).count();
}

Records runProgram(const JSONValue& document, const SignFunction& sign, const std::optional<std::string>& signingToken,
                   BrokerClient& broker, const Clock& now, const BrokerClient::WaitBudget& canWait,
                   std::stop_token stopToken) {
    DecodedProgram program = decodeProgram(document);
    ProgramBindings bindings{std::move(program.bindings), {}};
    const RunContext context{sign, signingToken, broker, std::move(program.purpose), now, canWait, std::move(stopToken)};
    Records records;
    runSteps(program.steps, bindings, context, records);
    return records;
}

bool runSteps(const std::vector<ProgramStep>& steps, ProgramBindings& bindings, const RunContext& context,
              Records& records) {
    for (const ProgramStep& step : steps) {
        bool goOn = false;
        switch (step.kind()) {
        case ProgramStep::Kind::request: {
            const auto& spec = std::get<RequestStepSpec>(step.value);
            goOn = runRequestStep(spec.request, spec.extract, spec.stopOnStatusGte, bindings, context, records);
            break;
        }
        case ProgramStep::Kind::poll:
            goOn = runPollStep(std::get<PollStepSpec>(step.value), bindings, context, records);
            break;
        case ProgramStep::Kind::forEach:
            goOn = runForEachStep(std::get<ForEachStepSpec>(step.value), bindings, context, records);
            break;
        case ProgramStep::Kind::unsupported:
            goOn = fail(502, "unsupported step kind: " + std::get<UnsupportedStep>(step.value).kind, context, records);
            break;
        }
        if (!goOn) {
            return false;
        }
    }
    return true;
}

bool runRequestStep(const RequestTemplate& request, const std::vector<ExtractRule>& extract,
                    std::int64_t stopOnStatusGte, ProgramBindings& bindings, const RunContext& context,
                    Records& records) {
    const std::optional<BrokerConcreteRequest> concrete = buildConcreteRequest(request, bindings.values);
    if (!concrete) {
        return fail(502, "substituted path value outside allowed charset", context, records);
    }
    if (context.canWait && !context.canWait(0)) {
        return fail(504, "run deadline exceeded", context, records);
    }
    BrokerResponse response;
    try {
        const ForwardRequest forward = BrokerClient::buildForwardRequest(*concrete, context.sign, context.signingToken);
        response = context.broker.forward(forward, context.stopToken);
    } catch (const BrokerError& error) {
        // The cap error is no BrokerError and leaves the run, as do the signer's errors.
        return fail(502, error.code() + ": " + error.message(), context, records);
    }
    records.push_back(BrokerClient::toRawResponsePayload(*concrete, response));
    // The response record already shows the status.
    if (response.status >= stopOnStatusGte) {
        return false;
    }
    const std::optional<ExtractFailure> failure = applyExtracts(extract, response.body, bindings);
    if (failure == ExtractFailure::bodyNotJSON) {
        return fail(502, "extract: response body is not JSON", context, records);
    }
    if (failure == ExtractFailure::unsafeList) {
        return fail(502, "extract: list is not an array of safe path values", context, records);
    }
    return true;
}

bool anyPredicateHolds(const std::vector<UntilPredicate>& predicates, const std::map<std::string, std::string>& values) {
    for (const UntilPredicate& predicate : predicates) {
        const bool falsey = isFalsey(values, predicate.binding);
        if (predicate.kind == "falsey" ? falsey : !falsey) {
            return true;
        }
    }
    return false;
}

bool runPollStep(const PollStepSpec& poll, ProgramBindings& bindings, const RunContext& context, Records& records) {
    const double start = context.now();
    if (!anyPredicateHolds(poll.until, bindings.values)) {
        return true;
    }
    for (std::int64_t iteration = 0;; ++iteration) {
        for (const std::string& name : poll.requireBindings) {
            const auto bound = bindings.values.find(name);
            if (bound == bindings.values.end() || bound->second.empty()) {
                return fail(502, "required binding missing: " + name, context, records);
            }
        }
        // Running out of iterations is not a failure: the program goes on.
        if (iteration >= poll.maxIterations) {
            return true;
        }
        if (context.now() - start > poll.deadlineMs) {
            return fail(504, "poll deadline exceeded", context, records);
        }
        if (!runRequestStep(poll.request, poll.extract, poll.stopOnStatusGte, bindings, context, records)) {
            return false;
        }
        if (!anyPredicateHolds(poll.until, bindings.values)) {
            return true;
        }
    }
}

bool runForEachStep(const ForEachStepSpec& forEach, ProgramBindings bindings, const RunContext& context,
                    Records& records) {
    const auto list = bindings.lists.find(forEach.over);
    if (list == bindings.lists.end()) {
        return fail(502, "for_each: list binding missing: " + forEach.over, context, records);
    }
    // `bindings` stays unchanged below, so the reference holds.
    const std::vector<std::string>& items = list->second;
    // Checked before any item runs; a negative limit refuses even the empty list.
    if (static_cast<std::int64_t>(items.size()) > forEach.maxItems) {
        return fail(502, "for_each: " + std::to_string(items.size()) + " items exceed max_items " +
                             std::to_string(forEach.maxItems),
                    context, records);
    }
    for (const std::string& item : items) {
        ProgramBindings itemBindings = bindings;
        itemBindings.values.insert_or_assign(forEach.asBinding, item);
        if (!runSteps(forEach.steps, itemBindings, context, records)) {
            return false;
        }
    }
    return true;
}

}  // namespace outlayer::ProgramInterpreter
