#include "OutlayerKit/storage/PendingDeviceCleanup.h"

#include "OutlayerKit/crypto/Digest.h"
#include "OutlayerKit/wire/WireCoding.h"

namespace outlayer {

namespace {

constexpr auto cleanupFields = [](auto& coder, auto& cleanup) {
    coder.required("baseURL", cleanup.baseURL);
    coder.required("token", cleanup.token);
    coder.required("apiKeyFingerprint", cleanup.apiKeyFingerprint);
};

}  // namespace

std::string PendingDeviceCleanup::fingerprint(std::string_view apiKey) {
    return Digest::sha256Hex(apiKey).substr(0, 16);
}

PendingDeviceCleanup PendingDeviceCleanup::decode(const JSONValue& json) {
    return decodeFields<PendingDeviceCleanup>(json, cleanupFields);
}

JSONValue PendingDeviceCleanup::encode() const { return encodeFields(*this, cleanupFields); }

}  // namespace outlayer
