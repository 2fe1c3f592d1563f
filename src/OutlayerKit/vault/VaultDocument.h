#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// One stored credential as a lookup found it.
struct VaultEntry {
    std::string provider;  // the provider id that was asked for
    std::string apiKey;    // the secret (API key or refresh token); empty when the entry has none
    JSONValue metadata;    // the entry's "metadata" as stored; null when it has none

    friend bool operator==(const VaultEntry&, const VaultEntry&) = default;
};

// The opened vault: its whole plaintext as a generic value, so that everything this code does not
// read is carried through re-sealing untouched and in its order.
struct VaultDocument {
    JSONValue json;

    // The first element of "entries" for this provider and instance key (empty for the provider's
    // only account); none when there is no such element or the document has another shape.
    std::optional<VaultEntry> entryFor(std::string_view provider, std::string_view instanceKey) const;

    // Replaces the secret of the first matching entry in place; a missing "api_key" is appended to
    // that entry. No entry is ever added or removed, and a document of another shape stays as it is.
    void setAPIKey(std::string_view apiKey, std::string_view provider, std::string_view instanceKey);

    friend bool operator==(const VaultDocument&, const VaultDocument&) = default;
};

}  // namespace outlayer
