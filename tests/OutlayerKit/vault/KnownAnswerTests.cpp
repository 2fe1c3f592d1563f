// Published vectors for every primitive of the vault format.
#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/VaultCrypto.h"
#include "VaultTestSupport.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using test::Bytes;
using test::bytesOf;
using test::hexBytes;

template <std::size_t N>
std::span<const std::uint8_t, N> fixed(const Bytes& bytes) {
    EXPECT_EQ(bytes.size(), N);
    return std::span<const std::uint8_t, N>(bytes.data(), N);
}

// RFC 4648 section 10, in the URL alphabet without padding, plus the two letters that differ from
// standard base64.
TEST(Base64URL, EncodesAndDecodesTheRFC4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},           {"f", "Zg"},         {"fo", "Zm8"},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "-_-_"}, {"\x03\xEF\xFF", "A-__"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(JWECompact::base64URLEncode(asBytes(plain)), encoded);
        EXPECT_EQ(JWECompact::base64URLDecode(encoded), bytesOf(plain)) << encoded;
    }
}

TEST(Base64URL, RefusesEverythingButTheUnpaddedURLAlphabet) {
    const std::vector<std::string> refused = {
        "Zg==", "Zm8=", "Zg=",            // padding
        "Zm9v YmFy", " Zm9v", "Zm9v\n",   // white space and line breaks
        "Zm+v", "Zm/v",                   // the standard alphabet's letters
        "Zm9v\xC3\xA9", std::string("Zm\0v", 4),
        "A", "Zm9vY", "Zm9vYmFyZ",        // lengths of the form 4n+1
    };
    for (const std::string& text : refused) {
        EXPECT_EQ(test::vaultErrorOf([&] { JWECompact::base64URLDecode(text); }), VaultError::Kind::invalidBase64URL)
            << text;
    }
}

// RFC 7517 Appendix C: PBES2-HS256+A128KW at 4096 iterations. The codec itself refuses so low a
// count, so the derivation and the key wrap are checked one by one.
TEST(KnownAnswers, DerivesAndUnwrapsTheRFC7517AppendixCKey) {
    const std::string password = "Thus from my lips, by yours, my sin is purged.";
    const Bytes p2s = JWECompact::base64URLDecode("2WCTcJZ1Rvd_CJuJripQ1w");
    ASSERT_EQ(p2s, bytesOf({217, 96, 147, 112, 150, 117, 70, 247, 127, 8, 155, 137, 174, 42, 80, 215}));
    const Bytes contentKey = bytesOf({111, 27,  25,  52,  66,  29,  20,  78,  92,  176, 56,  240, 65, 208, 82, 112,
                                      161, 131, 36,  55,  202, 236, 185, 172, 129, 23,  153, 194, 195, 48, 253, 182});
    const Bytes encryptedKey = JWECompact::base64URLDecode("TrqXOwuNUfDV9VPTNbyGvEJ9JMjefAVn-TR1uIxR9p6hsRQh9Tk7BA");

    const JWECompact::KeyEncryptionKey kek = JWECompact::deriveKeyEncryptionKey(password, p2s, 4096);
    EXPECT_EQ(Bytes(kek.bytes().begin(), kek.bytes().end()),
              bytesOf({110, 171, 169, 92, 129, 92, 109, 117, 233, 242, 116, 233, 170, 14, 24, 75}));

    const std::optional<SecretBytes> unwrapped = VaultCrypto::unwrapKey(kek.bytes(), encryptedKey);
    ASSERT_TRUE(unwrapped.has_value());
    EXPECT_EQ(Bytes(unwrapped->begin(), unwrapped->end()), contentKey);
    EXPECT_EQ(VaultCrypto::wrapKey(kek.bytes(), contentKey), encryptedKey);

    // The same password under another count or salt derives a key the wrapped key refuses.
    const JWECompact::KeyEncryptionKey other = JWECompact::deriveKeyEncryptionKey(password, p2s, 4095);
    EXPECT_FALSE(VaultCrypto::unwrapKey(other.bytes(), encryptedKey).has_value());
}

// The password is taken in Normalization Form C: a precomposed letter and the base letter with a
// combining mark give one key.
TEST(KnownAnswers, DerivesOneKeyForEveryCanonicalSpellingOfThePassword) {
    const Bytes p2s = test::testSalt();
    const auto derived = [&](std::string_view password) {
        const JWECompact::KeyEncryptionKey key = JWECompact::deriveKeyEncryptionKey(password, p2s, 1000);
        return Bytes(key.bytes().begin(), key.bytes().end());
    };
    EXPECT_EQ(derived("Gr\xC3\xBC\xC3\x9F" "e caf\xC3\xA9"), derived("Gru\xCC\x88\xC3\x9F" "e cafe\xCC\x81"));
    EXPECT_EQ(derived("\xE2\x84\xAB"), derived("\xC3\x85"));  // ANGSTROM SIGN becomes A WITH RING ABOVE
    EXPECT_NE(derived("cafe"), derived("caf\xC3\xA9"));
    EXPECT_NO_THROW(derived(""));  // an empty password derives like any other
}

// The count reaches PBKDF2 as an unsigned 32-bit value: one that does not fit fails rather than
// wrapping around to another count.
TEST(KnownAnswers, RefusesIterationCountsOutsideThirtyTwoBits) {
    const Bytes p2s = test::testSalt();
    for (const std::int64_t count : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-600000},
                                     std::int64_t{4294967296}, std::int64_t{4294967296 + 4096}}) {
        EXPECT_EQ(test::vaultErrorOf([&] { JWECompact::deriveKeyEncryptionKey("password", p2s, count); }),
                  VaultError::Kind::wrongPassword)
            << count;
    }
}

// RFC 3394 section 4.1: 128 bits of key data under a 128-bit key-encryption key.
TEST(KnownAnswers, WrapsAndUnwrapsTheRFC3394Vector) {
    const Bytes kek = hexBytes("000102030405060708090A0B0C0D0E0F");
    const Bytes keyData = hexBytes("00112233445566778899AABBCCDDEEFF");
    const Bytes wrapped = hexBytes("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5");

    EXPECT_EQ(VaultCrypto::wrapKey(fixed<16>(kek), keyData), wrapped);
    const std::optional<SecretBytes> unwrapped = VaultCrypto::unwrapKey(fixed<16>(kek), wrapped);
    ASSERT_TRUE(unwrapped.has_value());
    EXPECT_EQ(Bytes(unwrapped->begin(), unwrapped->end()), keyData);

    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        Bytes altered = wrapped;
        altered[i] ^= 0x01;
        EXPECT_FALSE(VaultCrypto::unwrapKey(fixed<16>(kek), altered).has_value()) << "byte " << i;
    }
}

// RFC 7516 Appendix A.1: AES-256-GCM over the example's content key, IV and protected header.
TEST(KnownAnswers, SealsAndOpensTheRFC7516AES256GCMVector) {
    const Bytes key = bytesOf({177, 161, 244, 128, 84,  143, 225, 115, 63, 180, 3,   255, 107, 154, 212, 246,
                               138, 7,   110, 91,  112, 46,  34,  105, 47, 130, 203, 46,  122, 234, 64,  252});
    const Bytes nonce = bytesOf({227, 197, 117, 252, 2, 219, 233, 68, 180, 225, 77, 219});
    const std::string aad = "eyJhbGciOiJSU0EtT0FFUCIsImVuYyI6IkEyNTZHQ00ifQ";
    const std::string plaintext = "The true sign of intelligence is not knowledge but imagination.";
    const Bytes ciphertext = JWECompact::base64URLDecode(
        "5eym8TW_c8SuK0ltJ3rpYIzOeDQz7TALvtu6UG9oMo4vpzs9tX_EFShS8iB7j6jiSdiwkIr3ajwQzaBtQD_A");
    const Bytes tag = JWECompact::base64URLDecode("XFBoMYUZodetZdvTiFvSkQ");

    const VaultCrypto::SealedBox box =
        VaultCrypto::sealAES256GCM(fixed<32>(key), fixed<12>(nonce), asBytes(aad), asBytes(plaintext));
    EXPECT_EQ(box.ciphertext, ciphertext);
    EXPECT_EQ(Bytes(box.tag.begin(), box.tag.end()), tag);

    const auto open = [&](const Bytes& n, std::string_view a, const Bytes& c, const Bytes& t) {
        return VaultCrypto::openAES256GCM(fixed<32>(key), fixed<12>(n), asBytes(a), c, fixed<16>(t));
    };
    const std::optional<SecretBytes> opened = open(nonce, aad, ciphertext, tag);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(test::textOf(*opened), plaintext);

    Bytes alteredTag = tag;
    alteredTag[15] ^= 0x80;
    Bytes alteredCiphertext = ciphertext;
    alteredCiphertext[0] ^= 0x01;
    Bytes alteredNonce = nonce;
    alteredNonce[11] ^= 0x01;
    EXPECT_FALSE(open(nonce, aad, ciphertext, alteredTag).has_value());
    EXPECT_FALSE(open(nonce, aad, alteredCiphertext, tag).has_value());
    EXPECT_FALSE(open(alteredNonce, aad, ciphertext, tag).has_value());
    EXPECT_FALSE(open(nonce, aad + "A", ciphertext, tag).has_value());
    EXPECT_FALSE(open(nonce, aad, Bytes(ciphertext.begin(), ciphertext.end() - 1), tag).has_value());
}

}  // namespace
}  // namespace outlayer
