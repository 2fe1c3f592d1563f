#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace outlayer {

// The sealed vault as the service stores it. A JSON null answer means there is no vault; null is
// not a VaultBlob.
struct VaultBlob {
    // Compact JWE text.
    std::string jwe{};
    // Sent back unchanged as the expected revision when the vault is replaced.
    std::int64_t revision{};
    // The time of the last change, as the service sent it.
    std::optional<std::string> updatedAt{};

    static VaultBlob decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const VaultBlob&, const VaultBlob&) = default;
};

}  // namespace outlayer
