#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <optional>
#include <string>

namespace outlayer {

// One provider account to fetch in a run. The texts of state, skip reason and error message pass
// through as the service sent them.
struct FetchEntry {
    std::string providerID{};
    // Empty for a provider's only account.
    std::string instanceKey{};
    std::optional<std::string> instanceLabel{};
    std::optional<std::string> state{};
    std::optional<std::string> skipReason{};
    std::optional<std::string> errorMessage{};
    // Required by the broker with this entry's forwarded requests.
    std::optional<std::string> signingToken{};
    // Free-form: the account's public configuration, how its credential is obtained, what to fetch.
    std::optional<JSONValue> publicConfig{};
    std::optional<JSONValue> credential{};
    std::optional<JSONValue> plan{};

    // Lenient reading of a run's answer; never fails. A member of the wrong kind reads as empty or
    // absent; a null or missing free-form member as absent.
    static FetchEntry fromJSON(const JSONValue& json);

    // Strict reading: "provider_id" is required, "instance_key" defaults to empty.
    static FetchEntry decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const FetchEntry&, const FetchEntry&) = default;
};

}  // namespace outlayer
