#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <optional>
#include <string>

namespace outlayer {

// The account an API key belongs to.
struct Me {
    // Only ever compared for equality.
    std::string id{};
    std::optional<std::string> email{};

    static Me decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const Me&, const Me&) = default;
};

}  // namespace outlayer
