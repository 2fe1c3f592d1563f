// The forwarding broker's answers and the plan's request items come from the service: an envelope
// decodes or fails with BrokerError, an error reply always gives an error, and a plan item always
// gives a request. Input: two bytes of HTTP status, a Retry-After value, a NUL, and a body.
#include "FuzzCheck.h"
#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/BrokerConcreteRequest.h"
#include "OutlayerKit/broker/BrokerError.h"
#include "OutlayerKit/json/JSONParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace outlayer;
    if (size < 2) {
        return 0;
    }
    const int status = (data[0] << 8 | data[1]) % 1000;
    const auto [retryAfter, body] = fuzz::split(data + 2, size - 2);

    try {
        (void)BrokerClient::decodeEnvelope(body, status);
    } catch (const BrokerError&) {
    }
    HTTPResponse response;
    response.statusCode = status;
    response.headers.set("Retry-After", std::string(retryAfter));
    const BrokerError error = BrokerClient::decodeErrorReply(body, response);
    const int relayed = BrokerClient::relayStatus(error);
    FUZZ_CHECK(relayed >= 400 && relayed <= 999);

    try {
        const BrokerConcreteRequest request(parseJSON(body));
        (void)BrokerClient::parseBrokerTarget(request.url, request.method);
    } catch (const JSONParseError&) {
    }
    (void)BrokerClient::parseBrokerTarget(body, "GET");
    return 0;
}
