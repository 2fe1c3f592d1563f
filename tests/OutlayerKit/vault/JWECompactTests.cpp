#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/VaultCrypto.h"
#include "VaultTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <array>
#include <chrono>
#include <thread>

namespace outlayer {
namespace {

using test::b64;
using test::Bytes;
using test::bytesOf;

constexpr std::string_view jwePassword = "correct horse battery staple";

struct Segments {
    std::string header, encryptedKey, nonce, ciphertext, tag;
    std::string joined() const { return header + "." + encryptedKey + "." + nonce + "." + ciphertext + "." + tag; }
};

Segments split(const std::string& compact) {
    std::array<std::string, 5> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t dot = compact.find('.', start);
        parts[i] = compact.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        start = dot + 1;
    }
    return {parts[0], parts[1], parts[2], parts[3], parts[4]};
}

// The segment's bytes with one bit flipped, encoded again.
std::string flipped(const std::string& segment, std::size_t byteIndex) {
    Bytes bytes = JWECompact::base64URLDecode(segment);
    bytes.at(byteIndex) ^= 0x04;
    return b64(bytes);
}

std::string segmentOfSize(std::size_t size) { return b64(Bytes(size, 0x5A)); }

// The segment lengthened with valid letters to a length of the form 4n+1.
std::string withLength4nPlus1(std::string segment) {
    while (segment.size() % 4 != 1) segment += 'A';
    return segment;
}

// One text sealed once for the whole suite, with the parts the cases take apart.
class JWECompactDecrypt : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sealed_ = new std::string(JWECompact::encrypt(asBytes(plaintext), jwePassword, test::realParams()));
    }
    static void TearDownTestSuite() {
        delete sealed_;
        sealed_ = nullptr;
    }

    static const std::string& sealed() { return *sealed_; }
    static Segments parts() { return split(*sealed_); }
    // The sealed text's segments under another header, given as JSON text.
    static std::string withHeader(std::string_view headerJSON) {
        Segments s = parts();
        s.header = b64(headerJSON);
        return s.joined();
    }
    static std::string p2s() { return b64(test::testSalt()); }
    static std::string header(std::string_view p2c, std::string_view p2sMember) {
        return R"({"alg":"PBES2-HS256+A128KW","enc":"A256GCM")" + std::string(p2c) + std::string(p2sMember) + "}";
    }

    static constexpr std::string_view plaintext = R"({"entries":[{"provider":"openai","api_key":"sk-1"}]})";

private:
    static inline std::string* sealed_ = nullptr;
};

struct FailureCase {
    std::string name;
    std::string text;
    VaultError::Kind expected;
    std::string_view password = outlayer::jwePassword;
};

// Every failure, in the order the checks run; rows with two faults show which check comes first.
TEST_F(JWECompactDecrypt, FailsWithTheFirstFailedCheckInOrder) {
    using K = VaultError::Kind;
    const Segments s = parts();
    const auto with = [&](auto change) {
        Segments copy = s;
        change(copy);
        return copy.joined();
    };
    const std::string p2c = R"(,"p2c":600000)";
    const std::string goodP2S = R"(,"p2s":")" + p2s() + "\"";
    const auto p2sOfSize = [](std::size_t size) { return R"(,"p2s":")" + segmentOfSize(size) + "\""; };
    const auto headerWith = [](std::string_view p2cMember, std::string_view p2sMember) {
        return withHeader(header(p2cMember, p2sMember));
    };
    // A text with this count in its header that fails only at the size of its tag.
    const auto passingCount = [&](std::string_view p2cMember) {
        return split(headerWith(p2cMember, goodP2S)).header + "." + s.encryptedKey + "." + s.nonce + ".." +
               segmentOfSize(15);
    };
    const std::vector<FailureCase> cases = {
        {"empty text", "", K::malformedBlob},
        {"four parts", s.header + "." + s.encryptedKey + "." + s.nonce + "." + s.ciphertext, K::malformedBlob},
        {"six parts", sealed() + ".", K::malformedBlob},
        {"six parts with a bad header", "=.a.b.c.d.e", K::malformedBlob},
        {"five empty parts", "....", K::malformedHeader},
        {"header padded", with([](Segments& c) { c.header += "="; }), K::invalidBase64URL},
        {"header with a space", with([](Segments& c) { c.header.insert(4, " "); }), K::invalidBase64URL},
        {"header with a line break", with([](Segments& c) { c.header.insert(4, "\n"); }), K::invalidBase64URL},
        {"header of length 4n+1", with([](Segments& c) { c.header = withLength4nPlus1(c.header); }), K::invalidBase64URL},
        {"header not JSON", withHeader("alg=PBES2"), K::malformedHeader},
        {"header truncated", withHeader(R"({"alg":"PBES2-HS256+A128KW")"), K::malformedHeader},
        {"header an array", withHeader("[]"), K::unsupportedAlgorithm},
        {"header a string", withHeader(R"("PBES2-HS256+A128KW")"), K::unsupportedAlgorithm},
        {"alg another", withHeader(R"({"alg":"PBES2-HS512+A256KW","enc":"A256GCM","p2c":600000})"), K::unsupportedAlgorithm},
        {"alg in other case", withHeader(R"({"alg":"pbes2-hs256+a128kw","enc":"A256GCM"})"), K::unsupportedAlgorithm},
        {"alg missing", withHeader(R"({"enc":"A256GCM","p2c":600000})"), K::unsupportedAlgorithm},
        {"alg not a string", withHeader(R"({"alg":1,"enc":"A256GCM","p2c":600000})"), K::unsupportedAlgorithm},
        {"enc another", withHeader(R"({"alg":"PBES2-HS256+A128KW","enc":"A128GCM"})"), K::unsupportedAlgorithm},
        {"enc missing", withHeader(R"({"alg":"PBES2-HS256+A128KW","p2c":600000})"), K::unsupportedAlgorithm},
        {"alg wrong and p2c missing", withHeader(R"({"alg":"dir","enc":"A256GCM"})"), K::unsupportedAlgorithm},
        {"p2c one below the floor", headerWith(R"(,"p2c":599999)", goodP2S), K::iterationFloor},
        {"p2c one above the ceiling", headerWith(R"(,"p2c":2400001)", goodP2S), K::iterationFloor},
        {"p2c with a fraction", headerWith(R"(,"p2c":600000.5)", goodP2S), K::iterationFloor},
        {"p2c a string", headerWith(R"(,"p2c":"600000")", goodP2S), K::iterationFloor},
        {"p2c null", headerWith(R"(,"p2c":null)", goodP2S), K::iterationFloor},
        {"p2c negative", headerWith(R"(,"p2c":-600000)", goodP2S), K::iterationFloor},
        {"p2c huge", headerWith(R"(,"p2c":1e300)", goodP2S), K::iterationFloor},
        {"p2c missing", headerWith("", goodP2S), K::iterationFloor},
        {"p2c and p2s missing", headerWith("", ""), K::iterationFloor},
        {"p2s missing", headerWith(p2c, ""), K::missingP2S},
        {"p2s a number", headerWith(p2c, R"(,"p2s":16)"), K::missingP2S},
        {"p2s null", headerWith(p2c, R"(,"p2s":null)"), K::missingP2S},
        {"p2s padded", headerWith(p2c, R"(,"p2s":")" + p2s() + "==\""), K::invalidBase64URL},
        {"p2s of 15 bytes", headerWith(p2c, p2sOfSize(15)), K::invalidSegmentLength},
        {"p2s of 17 bytes", headerWith(p2c, p2sOfSize(17)), K::invalidSegmentLength},
        {"p2s short and tag segment bad", headerWith(p2c, p2sOfSize(15)) + "=", K::invalidSegmentLength},
        {"key segment padded", with([](Segments& c) { c.encryptedKey += "="; }), K::invalidBase64URL},
        {"nonce segment with a space", with([](Segments& c) { c.nonce += " "; }), K::invalidBase64URL},
        {"ciphertext of length 4n+1", with([](Segments& c) { c.ciphertext = withLength4nPlus1(c.ciphertext); }), K::invalidBase64URL},
        {"trailing line break", sealed() + "\n", K::invalidBase64URL},
        {"header bad and tag bad", with([](Segments& c) { c.header = b64("[]"); c.tag += "\n"; }), K::unsupportedAlgorithm},
        {"key of 39 bytes", with([](Segments& c) { c.encryptedKey = segmentOfSize(39); }), K::invalidSegmentLength},
        {"key of 48 bytes", with([](Segments& c) { c.encryptedKey = segmentOfSize(48); }), K::invalidSegmentLength},
        {"nonce of 16 bytes", with([](Segments& c) { c.nonce = segmentOfSize(16); }), K::invalidSegmentLength},
        {"tag of 15 bytes", with([](Segments& c) { c.tag = segmentOfSize(15); }), K::invalidSegmentLength},
        {"tag short and ciphertext bad", with([](Segments& c) { c.tag = segmentOfSize(15); c.ciphertext += "="; }), K::invalidBase64URL},
        // The bounds are inclusive and 6e5 is a whole number: these pass on to the size checks.
        {"p2c 600000 accepted", passingCount(R"(,"p2c":600000)"), K::invalidSegmentLength},
        {"p2c 2400000 accepted", passingCount(R"(,"p2c":2400000)"), K::invalidSegmentLength},
        {"p2c 6e5 accepted", passingCount(R"(,"p2c":6e5)"), K::invalidSegmentLength},
        // From here on each case pays the full key derivation.
        {"wrong password", sealed(), K::wrongPassword, "correct horse battery stapler"},
        {"tampered ciphertext", with([](Segments& c) { c.ciphertext = flipped(c.ciphertext, 7); }), K::wrongPassword},
        {"tampered tag", with([](Segments& c) { c.tag = flipped(c.tag, 15); }), K::wrongPassword},
        {"tampered nonce", with([](Segments& c) { c.nonce = flipped(c.nonce, 0); }), K::wrongPassword},
        {"tampered encrypted key", with([](Segments& c) { c.encryptedKey = flipped(c.encryptedKey, 20); }), K::wrongPassword},
        {"header rewritten with the same members", headerWith(R"(, "p2c":600000)", goodP2S), K::wrongPassword},
    };
    for (const FailureCase& c : cases) {
        const auto kind = test::vaultErrorOf([&] { JWECompact::decrypt(c.text, c.password); });
        EXPECT_EQ(test::kindName(kind), VaultError::name(c.expected)) << c.name;
    }

    // And the text as sealed opens, with the parameters it was sealed with.
    const JWECompact::Decrypted opened = JWECompact::decrypt(sealed(), jwePassword);
    EXPECT_EQ(test::textOf(opened.plaintext), plaintext);
    EXPECT_EQ(opened.params, test::realParams());
}

// The header is read by its members, not by its spelling; the text it was sealed with is what
// authenticates. A repeated member counts with its last value, as the JSON reader keeps it.
TEST(JWECompactDecryptHeader, AcceptsAHeaderInAnyMemberOrderWithSpaceAndExtraMembers) {
    const std::string plaintext = "{}";
    const std::string headerText = " {\"alg\":\"dir\", \"p2s\" : \"" + b64(test::testSalt()) +
                                   "\", \"kid\":\"k1\",\n \"enc\":\"A256GCM\", \"p2c\": 1e3,"
                                   " \"alg\":\"PBES2-HS256+A128KW\", \"zip\":null } ";
    const std::string headerSegment = b64(headerText);
    const JWECompact::KeyEncryptionKey kek =
        JWECompact::deriveKeyEncryptionKey(jwePassword, test::testSalt(), test::quickIterations);
    const Bytes contentKey(32, 0x42);
    const Bytes nonce(12, 0x07);
    const VaultCrypto::SealedBox box = VaultCrypto::sealAES256GCM(
        std::span<const std::uint8_t, 32>(contentKey.data(), 32), std::span<const std::uint8_t, 12>(nonce.data(), 12),
        asBytes(headerSegment), asBytes(plaintext));
    const std::string text = headerSegment + "." + b64(VaultCrypto::wrapKey(kek.bytes(), contentKey)) + "." +
                             b64(nonce) + "." + b64(box.ciphertext) + "." + b64(Bytes(box.tag.begin(), box.tag.end()));

    const JWECompact::Decrypted opened = test::openQuickly(text, jwePassword);
    EXPECT_EQ(test::textOf(opened.plaintext), plaintext);
    EXPECT_EQ(opened.params, test::quickParams());
}

TEST(JWECompactEncrypt, WritesTheFixedHeaderAndAFreshKeyAndNonceEachTime) {
    const std::string first = JWECompact::encrypt(asBytes("same"), jwePassword, test::quickParams());
    const std::string second = JWECompact::encrypt(asBytes("same"), jwePassword, test::quickParams());

    const Segments a = split(first);
    const Segments b = split(second);
    EXPECT_EQ(a.header,
              b64(R"({"alg":"PBES2-HS256+A128KW","enc":"A256GCM","p2c":1000,"p2s":"ABEiM0RVZneImaq7zN3u_w"})"));
    EXPECT_EQ(a.header, b.header);
    EXPECT_NE(a.encryptedKey, b.encryptedKey);
    EXPECT_NE(a.nonce, b.nonce);
    EXPECT_NE(a.ciphertext, b.ciphertext);
    for (const std::string& text : {first, second}) {
        const JWECompact::Decrypted opened = test::openQuickly(text, jwePassword);
        EXPECT_EQ(test::textOf(opened.plaintext), "same");
        EXPECT_EQ(opened.params, test::quickParams());
    }
}

TEST(JWECompactEncrypt, SealsAndOpensAnEmptyPlaintext) {
    const std::string text = JWECompact::encrypt({}, jwePassword, test::quickParams());
    EXPECT_TRUE(split(text).ciphertext.empty());
    const JWECompact::Decrypted opened = test::openQuickly(text, jwePassword);
    EXPECT_TRUE(opened.plaintext.empty());
    EXPECT_EQ(opened.params, test::quickParams());
}

// Refused before any key is derived.
TEST(JWECompactEncrypt, RefusesParametersItCannotSealWith) {
    using K = VaultError::Kind;
    const std::vector<std::pair<JWECompact::Params, K>> cases = {
        {{Bytes(15, 1), 600000}, K::invalidSegmentLength},
        {{Bytes(17, 1), 600000}, K::invalidSegmentLength},
        {{Bytes{}, 600000}, K::invalidSegmentLength},
        {{test::testSalt(), 0}, K::wrongPassword},
        {{test::testSalt(), -5}, K::wrongPassword},
    };
    for (const auto& [params, expected] : cases) {
        EXPECT_EQ(test::vaultErrorOf([&] { JWECompact::encrypt(asBytes("x"), jwePassword, params); }), expected)
            << params.p2s.size() << " " << params.p2c;
    }
}

TEST(JWECompactCancellation, AStopRequestedBeforehandEndsTheCallBeforeTheDerivation) {
    std::stop_source source;
    source.request_stop();
    // Passes every check that comes before the derivation.
    const std::string text = b64(R"({"alg":"PBES2-HS256+A128KW","enc":"A256GCM","p2c":2400000,"p2s":")" +
                                 b64(test::testSalt()) + "\"}") +
                             "." + segmentOfSize(40) + "." + segmentOfSize(12) + ".." + segmentOfSize(16);
    EXPECT_THROW(JWECompact::decrypt(text, jwePassword, source.get_token()), CancellationError);
    const JWECompact::Params slow{test::testSalt(), JWECompact::maximumIterations};
    EXPECT_THROW(JWECompact::encrypt(asBytes("x"), jwePassword, slow, source.get_token()), CancellationError);
    // A text that fails a check before the derivation still says why.
    EXPECT_EQ(test::vaultErrorOf([&] { JWECompact::decrypt("a.b", jwePassword, source.get_token()); }),
              VaultError::Kind::malformedBlob);
}

// The derivation itself cannot be interrupted; a stop that arrives during it ends the call as soon
// as it is over, without a result. The stop is asked for once the calling thread has spent a tenth
// of a second of processor time, all of it on the derivation at the highest count, which takes far
// longer.
TEST(JWECompactCancellation, AStopRequestedDuringTheDerivationEndsTheCallWhenItIsOver) {
    const JWECompact::Params slow{test::testSalt(), JWECompact::maximumIterations};
    clockid_t deriving{};
    ASSERT_EQ(::pthread_getcpuclockid(::pthread_self(), &deriving), 0);
    const auto processorTime = [deriving] {
        timespec now{};
        ::clock_gettime(deriving, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto before = processorTime();
    std::stop_source source;
    std::jthread stopper([&](std::stop_token testOver) {
        while (!testOver.stop_requested() && processorTime() - before < std::chrono::milliseconds(100)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        source.request_stop();
    });
    EXPECT_THROW(JWECompact::encrypt(asBytes("x"), jwePassword, slow, source.get_token()), CancellationError);
}

}  // namespace
}  // namespace outlayer
