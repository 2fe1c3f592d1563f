#pragma once

#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/ForwardRequest.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/programs/ProgramBindings.h"
#include "OutlayerKit/programs/ProgramDecoding.h"
#include "OutlayerKit/programs/ProgramStep.h"
#include "OutlayerKit/programs/RequestBuilding.h"
#include "OutlayerKit/programs/ResponseExtraction.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Runs provider programs for one fetch entry. Every request is filled in from the bindings, checked
// against the run budget, signed, forwarded once through the broker and recorded. A step that
// cannot run, or whose outcome is unusable, appends one failure record and ends the program; only
// the broker's forward-cap error, the sign function's errors and cancellation are thrown. Steps
// run one after another on the calling thread; nothing is shared between runs.
namespace outlayer::ProgramInterpreter {

// Milliseconds of some clock; poll deadlines are measured with it.
using Clock = std::function<double()>;

// Milliseconds of the monotonic clock: wall-clock changes do not move poll deadlines.
double systemClock();

// What a running program needs from its caller. The function fields may be called from any thread.
struct RunContext {
    SignFunction sign;
    // Carried by every forward request; the broker counts its forward cap per token.
    std::optional<std::string> signingToken;
    BrokerClient& broker;
    // Every failure record carries it as its request purpose.
    std::string purpose;
    Clock now = systemClock;
    // Whether the run may still wait that many seconds; asked about 0 before each request. Empty
    // means no limit.
    BrokerClient::WaitBudget canWait;
    // Ends a forward in flight with CancellationError.
    std::stop_token stopToken;
};

// Records submitted for a fetch entry, in the order the requests and failures happened.
using Records = std::vector<JSONValue>;

// Decodes and runs a program document and returns its records.
Records runProgram(const JSONValue& document, const SignFunction& sign, const std::optional<std::string>& signingToken,
                   BrokerClient& broker, const Clock& now = systemClock, const BrokerClient::WaitBudget& canWait = {},
                   std::stop_token stopToken = {});

// Runs decoded steps in order. Returns false when a step ended the program. Records appended
// before a thrown error stay in `records`.
bool runSteps(const std::vector<ProgramStep>& steps, ProgramBindings& bindings, const RunContext& context,
              Records& records);

// One request: fill in, budget check, sign, forward, record, then the status stop and the extracts.
bool runRequestStep(const RequestTemplate& request, const std::vector<ExtractRule>& extract,
                    std::int64_t stopOnStatusGte, ProgramBindings& bindings, const RunContext& context,
                    Records& records);

// Repeats its request, without pausing, while a predicate of `until` holds, within maxIterations
// requests and deadlineMs of the context's clock.
bool runPollStep(const PollStepSpec& poll, ProgramBindings& bindings, const RunContext& context, Records& records);

// Runs the nested steps once per item of a list binding, each item on its own copy of `bindings`.
bool runForEachStep(const ForEachStepSpec& forEach, ProgramBindings bindings, const RunContext& context,
                    Records& records);

// A binding is falsey when absent, empty or exactly "false"; a "falsey" predicate holds for a falsey
// binding, any other kind for a truthy one. The empty list never holds.
bool anyPredicateHolds(const std::vector<UntilPredicate>& predicates, const std::map<std::string, std::string>& values);

}  // namespace outlayer::ProgramInterpreter
