#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The two base64 forms the system speaks, both strict: the standard alphabet with "=" padding (bodies,
// signatures, settings data) and the URL alphabet without padding (the vault's compact JWE). Nothing
// else is accepted: no white space, no line breaks, no mixing of the alphabets. Bits left over in the
// last character are ignored, as common decoders do.
namespace outlayer::Base64 {

// Standard alphabet with "=" padding.
std::string encode(std::string_view bytes);

// Standard alphabet: the length is a multiple of four and "=" stands only at the end, at most twice.
// Nothing when the text does not decode.
std::optional<std::string> decode(std::string_view text);

// Whether `decode` accepts the text (the empty text included), without decoding it.
bool isValid(std::string_view text) noexcept;

// URL alphabet ("-" and "_"), no padding.
std::string encodeURL(std::span<const std::uint8_t> bytes);

// URL alphabet without padding; a length of the form 4n+1 cannot come from any bytes and is refused.
std::optional<std::vector<std::uint8_t>> decodeURL(std::string_view text);

}  // namespace outlayer::Base64
