#include "OutlayerKit/text/Base64.h"

#include <array>

namespace outlayer::Base64 {
namespace {

constexpr std::string_view standardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view urlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using SextetTable = std::array<std::int8_t, 256>;

constexpr SextetTable makeTable(std::string_view alphabet) {
    SextetTable values{};
    values.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}

constexpr SextetTable standardValues = makeTable(standardAlphabet);
constexpr SextetTable urlValues = makeTable(urlAlphabet);

template <typename Bytes>
std::string encodeWith(const Bytes& bytes, std::string_view alphabet, bool pad) {
    const auto byteAt = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[k])); };
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t group = (byteAt(i) << 16) | (rest == 2 ? byteAt(i + 1) << 8 : 0u);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        if (rest == 2) {
            text += alphabet[(group >> 6) & 63];
        }
        if (pad) {
            text.append(3 - rest, '=');
        }
    }
    return text;
}

// The characters before any padding, when every one of them is in the table.
std::optional<std::string_view> standardData(std::string_view text) noexcept {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t end = text.size();
    for (int i = 0; i < 2 && end > 0 && text[end - 1] == '='; ++i) {
        --end;
    }
    const std::string_view data = text.substr(0, end);
    for (const char c : data) {
        if (standardValues[static_cast<unsigned char>(c)] < 0) {
            return std::nullopt;  // an unknown character, or "=" before the end
        }
    }
    return data;
}

// Decodes characters already known to be in the table.
template <typename Out>
void decodeInto(std::string_view data, const SextetTable& values, Out& out) {
    out.reserve(data.size() / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : data) {
        accumulator = ((accumulator << 6) | static_cast<std::uint32_t>(values[static_cast<unsigned char>(c)])) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<typename Out::value_type>((accumulator >> bits) & 0xFF));
        }
    }
}

}  // namespace

std::string encode(std::string_view bytes) { return encodeWith(bytes, standardAlphabet, true); }

std::optional<std::string> decode(std::string_view text) {
    const std::optional<std::string_view> data = standardData(text);
    if (!data) {
        return std::nullopt;
    }
    std::string bytes;
    decodeInto(*data, standardValues, bytes);
    return bytes;
}

bool isValid(std::string_view text) noexcept { return standardData(text).has_value(); }

std::string encodeURL(std::span<const std::uint8_t> bytes) { return encodeWith(bytes, urlAlphabet, false); }

std::optional<std::vector<std::uint8_t>> decodeURL(std::string_view text) {
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (urlValues[static_cast<unsigned char>(c)] < 0) {
            return std::nullopt;
        }
    }
    std::vector<std::uint8_t> bytes;
    decodeInto(text, urlValues, bytes);
    return bytes;
}

}  // namespace outlayer::Base64
