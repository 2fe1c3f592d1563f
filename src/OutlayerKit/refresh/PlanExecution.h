#pragma once

#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/ForwardRequest.h"
#include "OutlayerKit/json/JSONValue.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace outlayer {

// Runs an entry's plan through the run's broker within the run's deadline: its program when it has
// one, else its list of requests. Every failure becomes a response record; nothing is thrown.
class PlanExecution {
public:
    // Seconds on the clock the run's deadline is measured with.
    using Clock = std::function<double()>;

    PlanExecution(BrokerClient& broker, Clock now);

    // The response records of the plan, signed by `sign` for the entry's signing token. A program's
    // failure leaves one record for the whole plan; a request list gets one record per request,
    // and the requests reached after the deadline a synthetic 504 each without being sent.
    std::vector<JSONValue> execute(const JSONValue& plan, const SignFunction& sign,
                                   const std::optional<std::string>& signingToken, double deadline,
                                   std::stop_token stopToken = {}) const;

private:
    std::vector<JSONValue> runProgram(const JSONValue& plan, const JSONValue& program, const SignFunction& sign,
                                      const std::optional<std::string>& signingToken, double deadline,
                                      std::stop_token stopToken) const;
    std::vector<JSONValue> runRequests(const JSONValue::Array& requests, const SignFunction& sign,
                                       const std::optional<std::string>& signingToken, double deadline,
                                       std::stop_token stopToken) const;
    // Whether the run may still wait `seconds` before its deadline.
    BrokerClient::WaitBudget waitBudget(double deadline) const;

    BrokerClient& broker_;
    Clock now_;
};

}  // namespace outlayer
