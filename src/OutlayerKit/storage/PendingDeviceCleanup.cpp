#include "OutlayerKit/storage/PendingDeviceCleanup.h"

#include "OutlayerKit/wire/WireCoding.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace outlayer {

namespace {

constexpr auto cleanupFields = [](auto& coder, auto& cleanup) {
    coder.required("baseURL", cleanup.baseURL);
    coder.required("token", cleanup.token);
    coder.required("apiKeyFingerprint", cleanup.apiKeyFingerprint);
};

}  // namespace

std::string PendingDeviceCleanup::fingerprint(std::string_view apiKey) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(apiKey.data(), apiKey.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length < 8) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < 8; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0f]);
    }
    return text;
}

PendingDeviceCleanup PendingDeviceCleanup::decode(const JSONValue& json) {
    return decodeFields<PendingDeviceCleanup>(json, cleanupFields);
}

JSONValue PendingDeviceCleanup::encode() const { return encodeFields(*this, cleanupFields); }

}  // namespace outlayer
