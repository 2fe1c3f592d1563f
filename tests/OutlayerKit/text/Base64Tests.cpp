#include "OutlayerKit/text/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outlayer {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// RFC 4648 test vectors in both alphabets, and the characters where the alphabets differ.
TEST(Base64, EncodesAndDecodesBothAlphabets) {
    struct Vector {
        std::string bytes;
        std::string standard;
        std::string url;
    };
    const std::vector<Vector> vectors = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/", "-_-_"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(Base64::encode(v.bytes), v.standard);
        EXPECT_EQ(Base64::decode(v.standard), v.bytes) << v.standard;
        EXPECT_TRUE(Base64::isValid(v.standard)) << v.standard;
        EXPECT_EQ(Base64::encodeURL(bytesOf(v.bytes)), v.url);
        EXPECT_EQ(Base64::decodeURL(v.url), bytesOf(v.bytes)) << v.url;
    }
    EXPECT_EQ(Base64::decode("Zh=="), "f") << "left-over bits are ignored";
    EXPECT_EQ(Base64::decodeURL("Zh"), bytesOf("f")) << "left-over bits are ignored";
}

TEST(Base64, RefusesAnythingOutsideTheStrictForms) {
    for (const std::string& bad : std::vector<std::string>{"Zg", "Zg=", "Zg===", "Z===", "====", "Zm9v\n", " Zm9v", "Zm9v-_==", "Zg==Zg==",
                                  "Z=g=", "Zm9v\xC3\xA9==", std::string("Zm\0v", 4)}) {
        EXPECT_EQ(Base64::decode(bad), std::nullopt) << bad;
        EXPECT_FALSE(Base64::isValid(bad)) << bad;
    }
    for (const std::string& bad : std::vector<std::string>{"Zg==", "Zg=", "Zm+v", "Zm/v", "Zm9v YmFy", "Zm9v\n", "A", "Zm9vY", "Zm9vYmFyZ",
                                  std::string("Zm\0v", 4)}) {
        EXPECT_EQ(Base64::decodeURL(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace outlayer
