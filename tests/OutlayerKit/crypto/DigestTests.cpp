#include "OutlayerKit/crypto/Digest.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

// FIPS 180 examples; feeding the message in parts gives the digest of the whole.
TEST(Digest, MatchesThePublishedVectorsWholeOrInParts) {
    EXPECT_EQ(Digest::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest::sha256().update("a").update("").update("bc").hex(), Digest::sha256Hex("abc"));
    EXPECT_EQ(Digest::sha1().update("ab").update("c").hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hexString(bytes), "000fa0ff");
}

}  // namespace
}  // namespace outlayer
