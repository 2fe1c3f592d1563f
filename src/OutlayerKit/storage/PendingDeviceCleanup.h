#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <string>
#include <string_view>

namespace outlayer {

// A push device registration on the service that still has to be deleted.
struct PendingDeviceCleanup {
    std::string baseURL;            // the service base URL the registration was made with
    std::string token;              // the device token
    std::string apiKeyFingerprint;  // fingerprint(of:) the API key it was registered under

    // The first 16 lower-case hexadecimal digits of the SHA-256 of the key's UTF-8 bytes: names a key
    // in stored records without storing the key.
    static std::string fingerprint(std::string_view apiKey);

    // {"baseURL", "token", "apiKeyFingerprint"}, all three required strings. Throws DecodingError.
    static PendingDeviceCleanup decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const PendingDeviceCleanup&, const PendingDeviceCleanup&) = default;
};

}  // namespace outlayer
