#include "OutlayerKit/broker/BrokerError.h"

#include "OutlayerKit/json/JSONWriter.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace outlayer {

BrokerError::BrokerError(std::string code, int httpStatus, std::string message, std::optional<double> retryAfterS,
                         std::optional<std::string> requestID)
    : std::runtime_error(message),
      code_(std::move(code)),
      httpStatus_(httpStatus),
      message_(std::move(message)),
      retryAfterS_(retryAfterS),
      requestID_(std::move(requestID)) {}

bool BrokerError::isTransient() const {
    static constexpr std::array<std::string_view, 10> retryableBrokerCodes = {
        "rate_limited",   "upstream_unreachable", "upstream_timeout",    "worker_pool_exhausted", "internal_error",
        "network_error",  "broker_unreachable",   "service_unavailable", "broker_timeout",        "unexpected_status",
    };
    for (const std::string_view retryable : retryableBrokerCodes) {
        if (code_ == retryable) {
            return true;
        }
    }
    return false;
}

BrokerForwardCapError::BrokerForwardCapError(int cap, int issued)
    : std::runtime_error("entry exceeded per-entry broker forward cap (cap=" + jsonNumberText(cap) + ")"),
      cap_(cap),
      issued_(issued) {}

BrokerRunDeadlineError::BrokerRunDeadlineError(double waitS)
    : std::runtime_error("retry backoff of " + jsonNumberText(std::round(waitS)) +
                         "s would exceed the run budget"),
      waitS_(waitS) {}

}  // namespace outlayer
