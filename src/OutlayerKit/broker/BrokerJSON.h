#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace outlayer::BrokerJSON {

// The text of an object's member; nothing when the value is no object or the member is missing or
// not a string. Plans and envelopes are read leniently: a member of another kind counts as absent.
inline std::optional<std::string> stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.member(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace outlayer::BrokerJSON
