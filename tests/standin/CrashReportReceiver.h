#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/HTTPHeaders.h"
#include "standin/StandinService.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer::standin {

// An envelope as the crash-report service reads it.
struct ReceivedEnvelope {
    struct Item {
        JSONValue header;
        std::string payload;
    };
    std::string path;
    HTTPHeaders headers;
    JSONValue header;
    std::vector<Item> items;

    // The parsed payload of the first item of that type; nothing when there is none.
    std::optional<JSONValue> payload(std::string_view type) const;
};

// Reads the envelope format strictly: a JSON header line, then per item a JSON header line and a
// payload of exactly "length" bytes (or up to the line's end without one). Throws std::runtime_error.
ReceivedEnvelope parseEnvelope(std::string_view body);

// The crash-report service's envelope endpoint (POST /api/PROJECT/envelope/, route name
// "POST /api/envelope"): keeps every envelope it accepts; a body that is no envelope gets 400.
// Steer its answers with the service's faults.
class CrashReportReceiver final : public StandinFeature {
public:
    static constexpr const char* routeName = "POST /api/envelope";

    void install(StandinRouter& router, const std::string& apiPrefix) override;

    std::vector<ReceivedEnvelope> envelopes() const;
    std::size_t malformedCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<ReceivedEnvelope> envelopes_;
    std::size_t malformed_ = 0;
};

}  // namespace outlayer::standin
