#include "OutlayerKit/wire/VaultBlob.h"

namespace outlayer {

namespace {

constexpr auto vaultBlobFields = [](auto& coder, auto& blob) {
    coder.required("jwe", blob.jwe);
    coder.required("revision", blob.revision);
    coder.optional("updated_at", blob.updatedAt);
};

}  // namespace

VaultBlob VaultBlob::decode(const JSONValue& json) { return decodeFields<VaultBlob>(json, vaultBlobFields); }
JSONValue VaultBlob::encode() const { return encodeFields(*this, vaultBlobFields); }

}  // namespace outlayer
