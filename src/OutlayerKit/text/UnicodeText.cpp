#include "OutlayerKit/text/UnicodeText.h"

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace outlayer::UnicodeText {

namespace {

const icu::Normalizer2* nfcNormalizer() {
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return normalizer;
}

icu::StringPiece piece(std::string_view s) {
    return icu::StringPiece(s.data(), static_cast<int32_t>(s.size()));
}

bool isNFC(const icu::Normalizer2& n, std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const UBool normalized = n.isNormalizedUTF8(piece(s), status);
    return U_SUCCESS(status) && normalized;
}

bool normalizeInto(const icu::Normalizer2& n, std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    n.normalizeUTF8(0, piece(s), sink, nullptr, status);
    return U_SUCCESS(status);
}

}  // namespace

bool isASCII(std::string_view bytes) noexcept {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) {
            return false;
        }
        p += 8;
        n -= 8;
    }
    for (; n > 0; --n, ++p) {
        if (static_cast<unsigned char>(*p) & 0x80) {
            return false;
        }
    }
    return true;
}

bool isValidUTF8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Skip ASCII a word at a time: most text is ASCII.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL) {
                break;
            }
            p += 8;
        }
        if (p >= end) {
            break;
        }
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) {
                low = 0xA0;  // overlong
            } else if (b == 0xED) {
                high = 0x9F;  // UTF-16 surrogates
            }
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) {
                low = 0x90;  // overlong
            } else if (b == 0xF4) {
                high = 0x8F;  // above U+10FFFF
            }
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length) {
            return false;
        }
        if (p[1] < low || p[1] > high) {
            return false;
        }
        for (std::size_t i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (mismatch.first == a.end() && mismatch.second == b.end()) {
        return true;
    }
    // Where both texts continue with an ASCII character at the first difference, that character is a
    // starter in both decompositions, so the texts cannot be canonically equivalent. The same holds
    // when one text ends and the other goes on with ASCII only.
    const bool aEnded = mismatch.first == a.end();
    const bool bEnded = mismatch.second == b.end();
    const auto asciiAt = [](auto it) { return (static_cast<unsigned char>(*it) & 0x80) == 0; };
    if (!aEnded && !bEnded && asciiAt(mismatch.first) && asciiAt(mismatch.second)) {
        return false;
    }
    if (aEnded && isASCII(b.substr(static_cast<std::size_t>(mismatch.second - b.begin())))) {
        return false;
    }
    if (bEnded && isASCII(a.substr(static_cast<std::size_t>(mismatch.first - a.begin())))) {
        return false;
    }
    if (!isValidUTF8(a) || !isValidUTF8(b)) {
        return false;
    }
    const icu::Normalizer2* n = nfcNormalizer();
    if (n == nullptr) {
        return false;
    }
    // Texts already in NFC are equivalent only when identical, and they differ.
    if (isNFC(*n, a) && isNFC(*n, b)) {
        return false;
    }
    std::string na;
    std::string nb;
    if (!normalizeInto(*n, a, na) || !normalizeInto(*n, b, nb)) {
        return false;
    }
    return na == nb;
}

std::string nfc(std::string_view text) {
    const icu::Normalizer2* n = nfcNormalizer();
    if (n == nullptr || !isValidUTF8(text) || isASCII(text)) {
        return std::string(text);
    }
    std::string out;
    if (!normalizeInto(*n, text, out)) {
        return std::string(text);
    }
    return out;
}

std::string upperCased(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(piece(text));
    unicode.toUpper(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

}  // namespace outlayer::UnicodeText
