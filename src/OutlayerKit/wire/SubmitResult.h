#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace outlayer {

// The service's answer to one entry's submitted responses; every member may be missing.
struct SubmitResult {
    std::optional<std::string> state{};
    std::optional<std::int64_t> eventsIngested{};
    std::optional<std::string> errorMessage{};

    static SubmitResult decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const SubmitResult&, const SubmitResult&) = default;
};

}  // namespace outlayer
