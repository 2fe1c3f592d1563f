#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace outlayer::Base64 {

// Standard alphabet with "=" padding and no line breaks.
std::string encode(std::string_view bytes);

// Strict decoding of the standard alphabet: the length is a multiple of four, padding only at the
// end, nothing else (no white space, no URL alphabet). Bits left over in the last group are ignored,
// as common decoders do. Nothing when the text does not decode.
std::optional<std::string> decode(std::string_view text);

}  // namespace outlayer::Base64
