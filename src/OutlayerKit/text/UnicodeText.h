#pragma once

#include <string>
#include <string_view>

namespace outlayer::UnicodeText {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUTF8(std::string_view bytes) noexcept;

// Whether every byte is below 0x80.
bool isASCII(std::string_view bytes) noexcept;

// Whether two UTF-8 texts are equal under Unicode canonical equivalence (a precomposed letter equals
// its base letter with the combining mark). Byte-equal texts and texts that first differ at two ASCII
// bytes are decided without normalizing; texts that are not valid UTF-8 compare by their bytes.
bool canonicallyEqual(std::string_view a, std::string_view b);

// The text in Normalization Form C; invalid UTF-8 is returned unchanged.
std::string nfc(std::string_view text);

// The text in capitals by Unicode's full case mapping without a language ("ß" becomes "SS", "i"
// stays "I"). Ill-formed bytes come back as U+FFFD.
std::string upperCased(std::string_view text);

}  // namespace outlayer::UnicodeText
