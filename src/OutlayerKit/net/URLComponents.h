#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace outlayer {

// A URL split into its parts by a strict reader of our own: only the characters RFC 3986 allows,
// escapes checked, and nothing normalised (a host like 127.1 stays 127.1, case stays as written).
// Hosts, paths and queries are kept exactly as they were written, escapes included.
class URLComponents {
public:
    using QueryItem = std::pair<std::string, std::optional<std::string>>;

    // The parts of a URL or relative reference; nothing when the text is not one.
    static std::optional<URLComponents> parse(std::string_view text);

    std::optional<std::string> scheme;
    // Present only when the text names one (before an "@" in the authority).
    std::optional<std::string> userInfo;
    // Present when the text has an authority ("//"); may be empty. IP literals keep their brackets.
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Replaces the query with the items, each name and value escaped; an empty list changes nothing.
    void setQueryItems(const std::vector<QueryItem>& items);

    // The URL text built back from the parts.
    std::string string() const;

    // The port named in the URL, else the scheme's usual one (80 for http, 443 for https).
    std::optional<int> effectivePort() const;
    // Same scheme and host (both without regard to case) and the same effective port.
    bool hasSameOrigin(const URLComponents& other) const;

    // `baseURL` followed by `path`, parsed: nothing when either text does not parse, has no scheme or
    // host, or the joined URL leaves the base's scheme, host or port. Requests that carry the bearer
    // key are built only through this, so a path can never send the key to another server.
    static std::optional<URLComponents> joinedUnderBase(std::string_view baseURL, std::string_view path);
};

// Escapes everything but letters, digits and "-", "_", ".", "~", so that a value taken from
// elsewhere stays one path segment; the segments "." and ".." are escaped whole.
std::string percentEncodePathSegment(std::string_view text);

// Escapes everything but letters, digits and "-", "_", ".", "~", ":" for a query name or value.
std::string percentEncodeQueryComponent(std::string_view text);

// The URL text fit for messages and logs: user information, query and fragment removed. Works on
// text that does not parse, too.
std::string redactedURLText(std::string_view text);

std::string lowercasedASCII(std::string_view text);

}  // namespace outlayer
