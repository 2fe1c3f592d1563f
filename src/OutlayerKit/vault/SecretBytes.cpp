#include "OutlayerKit/vault/SecretBytes.h"

#include <openssl/crypto.h>

namespace outlayer {

void wipeBytes(void* bytes, std::size_t count) noexcept {
    if (bytes != nullptr && count > 0) {
        OPENSSL_cleanse(bytes, count);
    }
}

}  // namespace outlayer
