#include "standin/CrashReportReceiver.h"

#include "OutlayerKit/json/JSONParser.h"

#include <stdexcept>

namespace outlayer::standin {

namespace {

// Returns the text before the next newline and moves `rest` past that newline. Without a newline
// the whole rest is the line and `rest` becomes empty: "a\nb" yields "a" and leaves "b".
std::string_view takeLine(std::string_view& rest) {
    const std::size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    return line;
}

// Each header must be a JSON object. parseJSON's own errors reach the route handler's catch in the
// same way as this throw does.
JSONValue objectLine(std::string_view line) {
    JSONValue value = parseJSON(line);
    if (!value.objectValue()) {
        throw std::runtime_error("envelope: a header is not an object");
    }
    return value;
}

}  // namespace

// Items whose header has no "type", or a non-string one, are skipped. Only the first match is
// parsed, and its payload must itself be JSON.
std::optional<JSONValue> ReceivedEnvelope::payload(std::string_view type) const {
    for (const Item& item : items) {
        const JSONValue* itemType = item.header.member("type");
        if (itemType && itemType->stringValue() && *itemType->stringValue() == type) {
            return parseJSON(item.payload);
        }
    }
    return std::nullopt;
}

ReceivedEnvelope parseEnvelope(std::string_view body) {
    ReceivedEnvelope envelope;
    envelope.header = objectLine(takeLine(body));
    // Items are read until the body is used up, so a body holding only the envelope header has no
    // items.
    while (!body.empty()) {
        ReceivedEnvelope::Item item;
        item.header = objectLine(takeLine(body));
        // With "length", the payload is exactly that many bytes and may contain newlines. For
        // example, length 5 on "hello\n{...}" takes "hello", drops the one newline and continues
        // at "{...}".
        if (const JSONValue* length = item.header.member("length")) {
            const auto bytes = length->numberValue();
            // A missing, non-numeric or negative length, or one longer than the bytes left, throws
            // instead of reading past the body.
            if (!bytes || *bytes < 0 || static_cast<std::size_t>(*bytes) > body.size()) {
                throw std::runtime_error("envelope: an item's length is wrong");
            }
            item.payload = std::string(body.substr(0, static_cast<std::size_t>(*bytes)));
            body.remove_prefix(item.payload.size());
            // After the payload the body must end or continue with a newline. Any other byte means
            // the stated length was too short.
            if (!body.empty() && body.front() != '\n') {
                throw std::runtime_error("envelope: an item's payload is longer than its length");
            }
            body.remove_prefix(body.empty() ? 0 : 1);
        } else {
            item.payload = std::string(takeLine(body));
        }
        envelope.items.push_back(std::move(item));
    }
    return envelope;
}

void CrashReportReceiver::install(StandinRouter& router, const std::string&) {
    router.route(
        "POST", "/api/[A-Za-z0-9_-]+/envelope/", routeName,
        [this](const Call& call, StandinAccount&) {
            // Parsing happens before the lock is taken, so the mutex is held only while the
            // envelope is stored or the failure counted.
            try {
                ReceivedEnvelope envelope = parseEnvelope(call.request.body);
                envelope.path = call.request.path;
                envelope.headers = call.request.headers;
                std::lock_guard lock(mutex_);
                envelopes_.push_back(std::move(envelope));
            } catch (const std::exception&) {
                std::lock_guard lock(mutex_);
                ++malformed_;
                return Reply::error(400, "malformed_envelope");
            }
            return Reply::json(JSONObject{{"id", "accepted"}});
        },
        Access::open);
}

std::vector<ReceivedEnvelope> CrashReportReceiver::envelopes() const {
    std::lock_guard lock(mutex_);
    return envelopes_;
}

std::size_t CrashReportReceiver::malformedCount() const {
    std::lock_guard lock(mutex_);
    return malformed_;
}

}  // namespace outlayer::standin
