// Swaps libcrypto's random method for one that fails; the legacy interface is the one way to do so.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/VaultCrypto.h"
#include "VaultTestSupport.h"

#include <openssl/rand.h>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

int failingBytes(unsigned char*, int) { return 0; }
int failingStatus() { return 0; }

class FailingRandomSource {
public:
    FailingRandomSource() : original_(RAND_get_rand_method()) {
        method_.bytes = failingBytes;
        method_.pseudorand = failingBytes;
        method_.status = failingStatus;
        RAND_set_rand_method(&method_);
    }
    ~FailingRandomSource() { RAND_set_rand_method(original_); }

private:
    const RAND_METHOD* original_;
    RAND_METHOD method_{};
};

// A content key or nonce is never made from a random source that failed.
TEST(VaultRandomSource, AFailureOfTheRandomSourceThrows) {
    {
        FailingRandomSource failing;
        std::array<std::uint8_t, 12> nonce{};
        EXPECT_THROW(VaultCrypto::fillRandom(nonce), VaultCrypto::PrimitiveError);
        EXPECT_THROW(JWECompact::encrypt(asBytes("x"), "password", test::quickParams()), VaultCrypto::PrimitiveError);
    }
    std::array<std::uint8_t, 12> nonce{};
    EXPECT_NO_THROW(VaultCrypto::fillRandom(nonce));
}

}  // namespace
}  // namespace outlayer
