// Retry-After values come from the broker and from providers: whole seconds within the ceiling, or
// nothing.
#include "FuzzCheck.h"
#include "OutlayerKit/broker/BrokerClient.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using outlayer::BrokerClient;
    const std::optional<double> seconds = BrokerClient::parseRetryAfter(std::string(outlayer::fuzz::text(data, size)));
    if (seconds) {
        FUZZ_CHECK(*seconds >= 0 && *seconds <= BrokerClient::maxRetryAfterS && std::trunc(*seconds) == *seconds);
    }
    return 0;
}
