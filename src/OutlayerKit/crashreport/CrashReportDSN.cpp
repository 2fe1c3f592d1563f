/*
 * Parses crash report DSN text into its parts and rebuilds the URLs and header values that sending
 * needs from those parts. `parse` takes URL components from URLComponents and rejects anything
 * with a query or fragment. It requires https, or http on a loopback host when allowed, then
 * checks the key and the path, and fills the fields only after every check passes. `hostAndPrefix`
 * is the shared piece that `envelopeURL`, `text` and the masked `PrintTo` each build on.
 */
#include "OutlayerKit/crashreport/CrashReportDSN.h"

#include "OutlayerKit/net/URLComponents.h"

#include <algorithm>
#include <charconv>
#include <ostream>

namespace outlayer {

namespace {

// Letters, digits, '-' and '_' are the only characters allowed in the public key and the project
// id.
bool isKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isKeyText(std::string_view text) {
    // Empty text is refused explicitly, since all_of over an empty range is true.
    return !text.empty() && std::all_of(text.begin(), text.end(), isKeyCharacter);
}

// A plain path segment: unreserved characters only, and not a dot segment.
bool isPlainSegment(std::string_view segment) {
    // Dot segments are refused so a prefix can never stay in place or step up a level.
    if (segment.empty() || segment == "." || segment == "..") {
        return false;
    }
    return std::all_of(segment.begin(), segment.end(), [](char c) { return isKeyCharacter(c) || c == '.' || c == '~'; });
}

bool isIPv4Loopback(std::string_view host) {
    int parts = 0;
    while (true) {
        // A missing dot gives npos; clamping it to the size makes the rest of the text the last
        // part.
        const std::size_t dot = std::min(host.find('.'), host.size());
        const std::string_view part = host.substr(0, dot);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() || end != part.data() + part.size() || value > 255 ||
            (parts == 0 && value != 127)) {
            return false;
        }
        ++parts;
        // Exactly four parts are required, so "127.1" (two parts) and "127.0.0.1.5" (five parts)
        // both fail.
        if (dot == host.size()) {
            return parts == 4;
        }
        host.remove_prefix(dot + 1);
    }
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
    // Only "localhost" is compared without case; "[::1]" must match exactly as written.
    return lowercasedASCII(host) == "localhost" || host == "[::1]" || isIPv4Loopback(host);
}

std::optional<CrashReportDSN> CrashReportDSN::parse(std::string_view text, bool allowLoopbackHTTP) {
    const std::optional<URLComponents> url = URLComponents::parse(text);
    // A DSN needs a scheme, user info and a host, and carries no query or fragment.
    if (!url || !url->scheme || !url->userInfo || !url->host || url->query || url->fragment) {
        return std::nullopt;
    }
    CrashReportDSN dsn;
    dsn.scheme_ = lowercasedASCII(*url->scheme);
    dsn.host_ = *url->host;
    dsn.port_ = url->port;
    // Any host containing '%' is refused.
    if (dsn.host_.empty() || dsn.host_.find('%') != std::string::npos) {
        return std::nullopt;
    }
    const bool secure = dsn.scheme_ == "https";
    const bool loopbackHTTP = dsn.scheme_ == "http" && allowLoopbackHTTP && isLoopbackHost(dsn.host_);
    if (!secure && !loopbackHTTP) {
        return std::nullopt;
    }
    const std::string_view userInfo = *url->userInfo;
    // Only the text before the first ':' is kept as the key, so "KEY:SECRET" yields "KEY".
    dsn.publicKey_ = std::string(userInfo.substr(0, userInfo.find(':')));
    if (!isKeyText(dsn.publicKey_)) {
        return std::nullopt;
    }

    std::string_view path = url->path;
    // The path needs its leading slash plus at least one more character, so "/" alone is refused.
    if (path.size() < 2 || path.front() != '/') {
        return std::nullopt;
    }
    path.remove_prefix(1);
    const std::size_t lastSlash = path.rfind('/');
    // The last segment is the project id and everything between the leading slash and it is the
    // prefix: "/a/b/42" gives prefix "a/b" and project "42".
    const std::string_view project = lastSlash == std::string_view::npos ? path : path.substr(lastSlash + 1);
    const std::string_view prefix = lastSlash == std::string_view::npos ? std::string_view() : path.substr(0, lastSlash);
    if (!isKeyText(project)) {
        return std::nullopt;
    }
    // Every slash-separated prefix segment must be plain; an empty segment in the middle, as in
    // "a//b", fails here.
    for (std::string_view rest = prefix; !rest.empty();) {
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        if (!isPlainSegment(rest.substr(0, slash))) {
            return std::nullopt;
        }
        rest.remove_prefix(std::min(slash + 1, rest.size()));
    }
    // The loop drops a trailing slash without checking the empty segment after it, so "/a//42"
    // (prefix "a/") is refused here instead.
    if (!prefix.empty() && prefix.back() == '/') {
        return std::nullopt;
    }
    dsn.projectID_ = std::string(project);
    dsn.pathPrefix_ = std::string(prefix);
    return dsn;
}

std::string CrashReportDSN::hostAndPrefix() const {
    std::string text = host_;
    if (port_) {
        // Example: host "h", port 9000 and prefix "a/b" give "h:9000/a/b/".
        text += ":" + std::to_string(*port_);
    }
    text += "/";
    if (!pathPrefix_.empty()) {
        text += pathPrefix_ + "/";
    }
    return text;
}

std::string CrashReportDSN::envelopeURL() const {
    return scheme_ + "://" + hostAndPrefix() + "api/" + projectID_ + "/envelope/";
}

std::string CrashReportDSN::text() const { return scheme_ + "://" + publicKey_ + "@" + hostAndPrefix() + projectID_; }

std::string CrashReportDSN::authHeader(std::string_view clientName) const {
    return "Sentry sentry_version=7, sentry_key=" + publicKey_ + ", sentry_client=" + std::string(clientName);
}

void PrintTo(const CrashReportDSN& dsn, std::ostream* out) {
    *out << "CrashReportDSN(" << dsn.scheme() << "://***@" << dsn.hostAndPrefix() << dsn.projectID() << ")";
}

}  // namespace outlayer
