#include "OutlayerKit/net/URLComponents.h"

#include <algorithm>
#include <charconv>

namespace outlayer {

namespace {

bool isAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) noexcept { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) noexcept { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) noexcept {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

// True when every character is allowed by `allowed` or is part of a well-formed escape.
template <typename Allowed>
bool isEscapedText(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool isPathCharacter(char c) noexcept { return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/'; }
bool isQueryCharacter(char c) noexcept { return isPathCharacter(c) || c == '?'; }

bool isValidScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) {
        return false;
    }
    for (char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

bool isValidIPLiteral(std::string_view literal) {
    // "[" address "]"; the address is hex digits, ":" and "." (an embedded IPv4 tail).
    if (literal.size() < 3 || literal.front() != '[' || literal.back() != ']') {
        return false;
    }
    const std::string_view inner = literal.substr(1, literal.size() - 2);
    bool hasColon = false;
    for (char c : inner) {
        if (c == ':') {
            hasColon = true;
        } else if (!isHexDigit(c) && c != '.') {
            return false;
        }
    }
    return hasColon;
}

bool parseAuthority(std::string_view authority, URLComponents& parts) {
    const std::size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos) {
            return false;
        }
        const std::string_view userInfo = authority.substr(0, at);
        if (!isEscapedText(userInfo, [](char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; })) {
            return false;
        }
        parts.userInfo = std::string(userInfo);
        authority.remove_prefix(at + 1);
    }

    std::string_view host;
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(0, close + 1);
        if (!isValidIPLiteral(host)) {
            return false;
        }
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return false;
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
        if (!isEscapedText(host, [](char c) { return isUnreserved(c) || isSubDelimiter(c); })) {
            return false;
        }
    }
    parts.host = std::string(host);

    if (!rest.empty()) {
        const std::string_view digits = rest.substr(1);
        for (char c : digits) {
            if (!isDigit(c)) {
                return false;
            }
        }
        if (!digits.empty()) {
            int port = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
            if (error != std::errc() || end != digits.data() + digits.size() || port > 65535) {
                return false;
            }
            parts.port = port;
        }
    }
    return true;
}

char hexDigit(unsigned value) noexcept { return "0123456789ABCDEF"[value & 0xF]; }

template <typename Keep>
std::string percentEncode(std::string_view text, Keep keep) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (keep(c)) {
            out.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(hexDigit(byte >> 4U));
            out.push_back(hexDigit(byte));
        }
    }
    return out;
}

}  // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            return std::nullopt;
        }
    }

    URLComponents parts;
    std::string_view rest = text;

    const std::size_t schemeEnd = rest.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':') {
        const std::string_view scheme = rest.substr(0, schemeEnd);
        if (!isValidScheme(scheme)) {
            // A relative reference may not carry ":" in its first segment.
            return std::nullopt;
        }
        parts.scheme = std::string(scheme);
        rest.remove_prefix(schemeEnd + 1);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t authorityEnd = rest.find_first_of("/?#");
        if (!parseAuthority(rest.substr(0, authorityEnd), parts)) {
            return std::nullopt;
        }
        rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    }

    const std::size_t fragmentStart = rest.find('#');
    if (fragmentStart != std::string_view::npos) {
        const std::string_view fragment = rest.substr(fragmentStart + 1);
        if (!isEscapedText(fragment, isQueryCharacter)) {
            return std::nullopt;
        }
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, fragmentStart);
    }
    const std::size_t queryStart = rest.find('?');
    if (queryStart != std::string_view::npos) {
        const std::string_view query = rest.substr(queryStart + 1);
        if (!isEscapedText(query, isQueryCharacter)) {
            return std::nullopt;
        }
        parts.query = std::string(query);
        rest = rest.substr(0, queryStart);
    }
    if (!isEscapedText(rest, isPathCharacter)) {
        return std::nullopt;
    }
    if (parts.host && !rest.empty() && rest.front() != '/') {
        return std::nullopt;
    }
    parts.path = std::string(rest);
    return parts;
}

void URLComponents::setQueryItems(const std::vector<QueryItem>& items) {
    if (items.empty()) {
        return;
    }
    std::string text;
    for (const QueryItem& item : items) {
        if (!text.empty()) {
            text.push_back('&');
        }
        text += percentEncodeQueryComponent(item.first);
        if (item.second) {
            text.push_back('=');
            text += percentEncodeQueryComponent(*item.second);
        }
    }
    query = std::move(text);
}

std::string URLComponents::string() const {
    std::string text;
    if (scheme) {
        text += *scheme;
        text += ':';
    }
    if (host) {
        text += "//";
        if (userInfo) {
            text += *userInfo;
            text += '@';
        }
        text += *host;
        if (port) {
            char digits[8];
            const auto end = std::to_chars(digits, digits + sizeof digits, *port).ptr;
            text += ':';
            text.append(digits, end);
        }
    }
    text += path;
    if (query) {
        text += '?';
        text += *query;
    }
    if (fragment) {
        text += '#';
        text += *fragment;
    }
    return text;
}

std::optional<int> URLComponents::effectivePort() const {
    if (port) {
        return port;
    }
    const std::string lowered = scheme ? lowercasedASCII(*scheme) : std::string();
    if (lowered == "http") {
        return 80;
    }
    if (lowered == "https") {
        return 443;
    }
    return std::nullopt;
}

bool URLComponents::hasSameOrigin(const URLComponents& other) const {
    if (!scheme || !other.scheme || !host || !other.host) {
        return false;
    }
    return lowercasedASCII(*scheme) == lowercasedASCII(*other.scheme) &&
           lowercasedASCII(*host) == lowercasedASCII(*other.host) && effectivePort() == other.effectivePort();
}

std::optional<URLComponents> URLComponents::joinedUnderBase(std::string_view baseURL, std::string_view path) {
    const std::optional<URLComponents> base = parse(baseURL);
    std::string joined(baseURL);
    joined += path;
    std::optional<URLComponents> parts = parse(joined);
    if (!base || !parts || !parts->scheme || !parts->host || parts->host->empty() || !parts->hasSameOrigin(*base)) {
        return std::nullopt;
    }
    return parts;
}

std::string percentEncodePathSegment(std::string_view text) {
    if (text == "." || text == "..") {
        return text.size() == 1 ? "%2E" : "%2E%2E";
    }
    return percentEncode(text, isUnreserved);
}

std::string percentEncodeQueryComponent(std::string_view text) {
    return percentEncode(text, [](char c) { return isUnreserved(c) || c == ':'; });
}

std::string redactedURLText(std::string_view text) {
    std::string_view kept = text.substr(0, text.find_first_of("?#"));
    const std::size_t separator = kept.find("://");
    if (separator == std::string_view::npos) {
        return std::string(kept);
    }
    const std::size_t authorityStart = separator + 3;
    const std::size_t authorityEnd = std::min(kept.find('/', authorityStart), kept.size());
    const std::size_t at = kept.substr(0, authorityEnd).rfind('@');
    if (at == std::string_view::npos || at < authorityStart) {
        return std::string(kept);
    }
    std::string out(kept.substr(0, authorityStart));
    out += kept.substr(at + 1);
    return out;
}

std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace outlayer
