#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/SpendLimit.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// A card's prepaid balance.
struct ProviderBalance {
    // Read from "balance_amount", or from the older "balance_usd" when that is missing or null;
    // always written as "balance_amount".
    std::optional<double> balanceAmount{};
    std::optional<std::string> currency{};
    std::optional<std::string> asOfUTC{};
    std::optional<bool> isEstimated{};
    std::optional<std::string> primaryDisplay{};
    std::optional<std::string> estimateBasis{};

    static ProviderBalance decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const ProviderBalance&, const ProviderBalance&) = default;
};

// The service's record of one provider card: one connected account at a provider.
struct ProviderInfo {
    std::string id{};
    std::string displayName{};
    std::optional<std::string> shortName{};
    // Missing or null reads as empty: the provider's card without an instance.
    std::string instanceKey{};
    std::optional<std::string> instanceLabel{};
    // Missing or null reads as false.
    bool enabled{};
    // Timestamp texts as the service sent them; compared, never parsed.
    std::optional<std::string> lastFetchedAt{};
    std::optional<std::string> lastStatus{};
    std::optional<std::string> lastError{};
    std::optional<std::string> lastErrorCode{};
    std::optional<std::int64_t> lastErrorStatus{};
    std::optional<std::string> lastErrorAt{};
    std::optional<std::string> lastSkipReason{};
    // "vault_key", "oauth_mint", "oauth_installation_grant", "broker_queued"; absent counts as "vault_key".
    std::optional<std::string> credentialKind{};
    std::optional<bool> windowComplete{};
    std::optional<ProviderBalance> balance{};
    std::optional<SpendLimit> spendLimit{};

    static ProviderInfo decode(const JSONValue& json);
    JSONValue encode() const;

    // The one key of a card everywhere: the provider id alone for an empty instance key, else
    // provider id, ":" and instance key. Nothing is trimmed, escaped or folded.
    static std::string cardKey(std::string_view providerID, std::string_view instanceKey);
    std::string cardKey() const { return cardKey(id, instanceKey); }

    // The provider id of a card key: the text before its first ":" character (a ":" that a combining
    // mark joins into one user-perceived character does not count), or the whole key.
    static std::string providerScope(std::string_view cardKey);

    friend bool operator==(const ProviderInfo&, const ProviderInfo&) = default;
};

}  // namespace outlayer
