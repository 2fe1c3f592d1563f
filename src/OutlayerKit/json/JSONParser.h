#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <string_view>

namespace outlayer {

// Arrays and objects nested deeper than this fail with `JSONParser::tooDeepMessage`.
inline constexpr int kJSONMaximumDepth = 512;

// Parses JSON text (RFC 8259, any value at the top, no extensions) into a JSONValue.
// Objects keep their members in text order; a repeated key keeps its first place and last value.
// Throws JSONParseError with one of a fixed set of messages.
JSONValue parseJSON(std::string_view data);

class JSONParser {
public:
    static constexpr std::string_view tooDeepMessage = "nesting too deep";

    static JSONValue parse(std::string_view data);

private:
    class Impl;
    static JSONObject makeObject(std::vector<JSONMember>&& distinctPairs) noexcept {
        return JSONObject(std::move(distinctPairs));
    }
    // The parser builds values in place, without temporaries.
    static auto& storage(JSONValue& value) noexcept { return value.storage_; }
};

}  // namespace outlayer
