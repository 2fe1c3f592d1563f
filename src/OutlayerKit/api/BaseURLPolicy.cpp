#include "OutlayerKit/api/BaseURLPolicy.h"

#include "OutlayerKit/net/URLComponents.h"
#include "OutlayerKit/wire/OLDefaults.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>

namespace outlayer::BaseURLPolicy {

namespace {

bool isWhitespaceOrNewline(UChar32 c) {
    return u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029 || (c >= 0x0A && c <= 0x0D);
}

std::string fullURLMessage() { return "Enter a full URL, like " + std::string(OLDefaults::apiURL) + "."; }

std::optional<URLComponents> parsedWithHost(std::string_view text) {
    auto parts = URLComponents::parse(trimmed(text));
    if (!parts || !parts->host || parts->host->empty()) {
        return std::nullopt;
    }
    return parts;
}

bool isDecimalAtMost255(std::string_view piece) {
    if (piece.empty()) {
        return false;
    }
    for (char c : piece) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    return error == std::errc() && end == piece.data() + piece.size() && value <= 255;
}

}  // namespace

// ICU's UTF-8 macros cast in the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wconversion"
std::string trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) {
            break;
        }
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}
#pragma GCC diagnostic pop

std::optional<std::string> validationError(std::string_view text) {
    const std::string candidate = trimmed(text);
    if (candidate.empty()) {
        return "Enter a base URL.";
    }
    const auto parts = parsedWithHost(candidate);
    if (!parts || !parts->scheme || parts->userInfo || parts->query || parts->fragment) {
        return fullURLMessage();
    }
    const std::string scheme = lowercasedASCII(*parts->scheme);
    if (scheme == "https" || (scheme == "http" && isLoopbackHost(*parts->host))) {
        return std::nullopt;
    }
    return "Use https:// \u2014 plain http is only allowed for localhost.";
}

std::optional<std::string> host(std::string_view text) {
    const auto parts = parsedWithHost(text);
    if (!parts) {
        return std::nullopt;
    }
    if (!parts->port) {
        return *parts->host;
    }
    return *parts->host + ":" + std::to_string(*parts->port);
}

bool isDefault(std::string_view text, std::string_view defaultURL) { return trimmed(text) == defaultURL; }

bool isLoopbackHost(std::string_view hostName) {
    std::string lowered = lowercasedASCII(hostName);
    if (lowered.size() >= 2 && lowered.front() == '[' && lowered.back() == ']') {
        lowered = lowered.substr(1, lowered.size() - 2);
    }
    if (lowered == "localhost" || lowered == "::1") {
        return true;
    }
    std::string_view rest = lowered;
    int pieces = 0;
    for (;;) {
        const std::size_t dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        if ((pieces == 0 && piece != "127") || !isDecimalAtMost255(piece)) {
            return false;
        }
        ++pieces;
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return pieces == 4;
}

}  // namespace outlayer::BaseURLPolicy
