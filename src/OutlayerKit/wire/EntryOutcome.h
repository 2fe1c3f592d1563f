#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace outlayer {

// The result of one entry of a fetch run. The state is free text, interpreted by its readers.
struct EntryOutcome {
    std::string providerID{};
    // Required on the wire, though commonly empty.
    std::string instanceKey{};
    std::optional<std::string> instanceLabel{};
    std::string state{};
    std::optional<std::int64_t> eventsIngested{};
    std::optional<std::string> errorMessage{};
    std::optional<std::string> skipReason{};

    static EntryOutcome decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const EntryOutcome&, const EntryOutcome&) = default;
};

}  // namespace outlayer
