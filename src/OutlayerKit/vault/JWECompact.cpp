#include "OutlayerKit/vault/JWECompact.h"

#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/text/Base64.h"
#include "OutlayerKit/text/Decimal.h"
#include "OutlayerKit/text/UnicodeText.h"
#include "OutlayerKit/vault/VaultCrypto.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace outlayer::JWECompact {

namespace {

[[noreturn]] void fail(VaultError::Kind kind) { throw VaultError(kind); }

// Appends ICU's output straight into wiped memory.
class SecretSink final : public icu::ByteSink {
public:
    explicit SecretSink(SecretBytes& out) noexcept : out_(out) {}
    void Append(const char* bytes, int32_t n) override {
        const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
        out_.insert(out_.end(), first, first + n);
    }

private:
    SecretBytes& out_;
};

// The password's UTF-8 bytes in Normalization Form C, so that the same password typed with a
// precomposed letter or with a combining mark derives the same key. Text that is not UTF-8 is
// taken as it is.
SecretBytes normalizedPassword(std::string_view password) {
    SecretBytes bytes;
    // NFC grows UTF-8 by at most three times; with room for that the buffer never moves.
    bytes.reserve(password.size() * 3);
    const auto takeAsIs = [&] {
        bytes.assign(password.begin(), password.end());
        return std::move(bytes);
    };
    if (UnicodeText::isASCII(password) || !UnicodeText::isValidUTF8(password)) {
        return takeAsIs();
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        return takeAsIs();
    }
    const icu::StringPiece piece(password.data(), static_cast<int32_t>(password.size()));
    SecretSink sink(bytes);
    normalizer->normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status)) {
        return takeAsIs();
    }
    return bytes;
}

bool textEquals(const JSONValue* value, std::string_view expected) {
    const std::string* text = value != nullptr ? value->stringValue() : nullptr;
    return text != nullptr && UnicodeText::canonicallyEqual(*text, expected);
}

// A whole number within the bounds; 6e5 and 600000.0 count as whole.
std::optional<std::int64_t> iterationCount(const JSONValue* value, std::int64_t minimumCount,
                                           std::int64_t maximumCount) {
    const std::optional<double> number = value != nullptr ? value->numberValue() : std::nullopt;
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) {
        return std::nullopt;
    }
    if (*number < static_cast<double>(minimumCount) || *number > static_cast<double>(maximumCount)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

// The text split at every "."; none unless that makes exactly five parts (empty ones count).
std::optional<std::array<std::string_view, 5>> fiveParts(std::string_view text) {
    std::array<std::string_view, 5> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (count == parts.size()) {
            return std::nullopt;
        }
        parts[count++] = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (count != parts.size()) {
        return std::nullopt;
    }
    return parts;
}

template <std::size_t N>
std::span<const std::uint8_t, N> fixed(std::span<const std::uint8_t> bytes) {
    return std::span<const std::uint8_t, N>(bytes.data(), N);
}

// {"alg":"PBES2-HS256+A128KW","enc":"A256GCM","p2c":<digits>,"p2s":"<base64url>"}, always in this
// form, so that re-sealing a vault never changes its header.
std::string headerText(std::int64_t p2c, std::span<const std::uint8_t> p2s) {
    std::string header = R"({"alg":"PBES2-HS256+A128KW","enc":"A256GCM","p2c":)";
    header += decimal(p2c);
    header += R"(,"p2s":")";
    header += base64URLEncode(p2s);
    header += R"("})";
    return header;
}

}  // namespace

std::vector<std::uint8_t> base64URLDecode(std::string_view text) {
    std::optional<std::vector<std::uint8_t>> bytes = Base64::decodeURL(text);
    if (!bytes) {
        fail(VaultError::Kind::invalidBase64URL);
    }
    return std::move(*bytes);
}

std::string base64URLEncode(std::span<const std::uint8_t> bytes) { return Base64::encodeURL(bytes); }

KeyEncryptionKey deriveKeyEncryptionKey(std::string_view password, std::span<const std::uint8_t> p2s,
                                        std::int64_t p2c) {
    // The count goes to PBKDF2 as an unsigned 32-bit value; one that does not fit is refused rather
    // than cut down to another count.
    if (p2c < 1 || p2c > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
        fail(VaultError::Kind::wrongPassword);
    }
    const SecretBytes passwordBytes = normalizedPassword(password);
    std::vector<std::uint8_t> salt(keyManagementAlgorithm.begin(), keyManagementAlgorithm.end());
    salt.push_back(0);
    salt.insert(salt.end(), p2s.begin(), p2s.end());
    // Derived straight into the key, which wipes itself on every path.
    KeyEncryptionKey key;
    if (!VaultCrypto::pbkdf2SHA256(passwordBytes, salt, static_cast<std::uint32_t>(p2c), key.mutableBytes())) {
        fail(VaultError::Kind::wrongPassword);
    }
    return key;
}

Decrypted decrypt(std::string_view compact, std::string_view password, std::stop_token stop) {
    return detail::decryptWithin(compact, password, minimumIterations, maximumIterations, std::move(stop));
}

Decrypted detail::decryptWithin(std::string_view compact, std::string_view password, std::int64_t minimumCount,
                                std::int64_t maximumCount, std::stop_token stop) {
    const std::optional<std::array<std::string_view, 5>> split = fiveParts(compact);
    if (!split) {
        fail(VaultError::Kind::malformedBlob);
    }
    const std::array<std::string_view, 5>& parts = *split;

    const std::vector<std::uint8_t> headerBytes = base64URLDecode(parts[0]);
    JSONValue header;
    try {
        header = parseJSON(asText(headerBytes));
    } catch (const JSONParseError&) {
        fail(VaultError::Kind::malformedHeader);
    }
    const JSONObject* fields = header.objectValue();
    if (fields == nullptr || !textEquals(fields->get("alg"), keyManagementAlgorithm) ||
        !textEquals(fields->get("enc"), contentEncryptionAlgorithm)) {
        fail(VaultError::Kind::unsupportedAlgorithm);
    }
    const std::optional<std::int64_t> p2c = iterationCount(fields->get("p2c"), minimumCount, maximumCount);
    if (!p2c) {
        fail(VaultError::Kind::iterationFloor);
    }
    const JSONValue* p2sValue = fields->get("p2s");
    if (p2sValue == nullptr || p2sValue->stringValue() == nullptr) {
        fail(VaultError::Kind::missingP2S);
    }
    std::vector<std::uint8_t> p2s = base64URLDecode(*p2sValue->stringValue());
    if (p2s.size() != 16) {
        fail(VaultError::Kind::invalidSegmentLength);
    }

    const std::vector<std::uint8_t> encryptedKey = base64URLDecode(parts[1]);
    const std::vector<std::uint8_t> nonce = base64URLDecode(parts[2]);
    const std::vector<std::uint8_t> ciphertext = base64URLDecode(parts[3]);
    const std::vector<std::uint8_t> tag = base64URLDecode(parts[4]);
    if (encryptedKey.size() != 40 || nonce.size() != 12 || tag.size() != 16) {
        fail(VaultError::Kind::invalidSegmentLength);
    }

    if (stop.stop_requested()) {
        throw CancellationError();
    }
    std::optional<SecretBytes> contentKey;
    {
        const KeyEncryptionKey keyEncryptionKey = deriveKeyEncryptionKey(password, p2s, *p2c);
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        contentKey = VaultCrypto::unwrapKey(keyEncryptionKey.bytes(), encryptedKey);
    }
    if (!contentKey) {
        fail(VaultError::Kind::wrongPassword);
    }
    if (contentKey->size() != 32) {
        fail(VaultError::Kind::invalidSegmentLength);
    }
    // The header is authenticated as it stands in the text, not as re-encoded.
    std::optional<SecretBytes> plaintext = VaultCrypto::openAES256GCM(fixed<32>(*contentKey), fixed<12>(nonce),
                                                                      asBytes(parts[0]), ciphertext, fixed<16>(tag));
    if (!plaintext) {
        fail(VaultError::Kind::wrongPassword);
    }
    return Decrypted{std::move(*plaintext), Params{std::move(p2s), *p2c}};
}

std::string encrypt(std::span<const std::uint8_t> plaintext, std::string_view password, const Params& params,
                    std::stop_token stop) {
    if (params.p2s.size() != 16) {
        fail(VaultError::Kind::invalidSegmentLength);
    }
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    const KeyEncryptionKey keyEncryptionKey = deriveKeyEncryptionKey(password, params.p2s, params.p2c);
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    SymmetricKey<32> contentKey;
    VaultCrypto::fillRandom(contentKey.mutableBytes());
    const std::vector<std::uint8_t> wrappedKey = VaultCrypto::wrapKey(keyEncryptionKey.bytes(), contentKey.bytes());
    std::array<std::uint8_t, 12> nonce{};
    VaultCrypto::fillRandom(nonce);

    std::string compact = base64URLEncode(asBytes(headerText(params.p2c, params.p2s)));
    const VaultCrypto::SealedBox box =
        VaultCrypto::sealAES256GCM(contentKey.bytes(), nonce, asBytes(compact), plaintext);
    for (const std::span<const std::uint8_t> segment :
         {std::span<const std::uint8_t>(wrappedKey), std::span<const std::uint8_t>(nonce),
          std::span<const std::uint8_t>(box.ciphertext), std::span<const std::uint8_t>(box.tag)}) {
        compact += '.';
        compact += base64URLEncode(segment);
    }
    return compact;
}

}  // namespace outlayer::JWECompact
