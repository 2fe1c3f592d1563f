#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// Where reports go and under which key: https://PUBLIC_KEY@HOST[:PORT]/[PATH/]PROJECT_ID.
// The key is not meant to be secret, but it is kept out of logs and error texts all the same, so
// this type has no stream output and tests print it masked.
class CrashReportDSN {
public:
    // Nothing for text that is not such a URL. Plain http is accepted only when `allowLoopbackHTTP`
    // is set and the host is this computer (a receiver in a test); everything else must be https.
    // A secret after the key ("KEY:SECRET@", an old form) is accepted and never used.
    static std::optional<CrashReportDSN> parse(std::string_view text, bool allowLoopbackHTTP = false);

    const std::string& scheme() const noexcept { return scheme_; }
    const std::string& publicKey() const noexcept { return publicKey_; }
    const std::string& host() const noexcept { return host_; }
    const std::optional<int>& port() const noexcept { return port_; }
    // The folders before the project, without slashes at either end; empty for none.
    const std::string& pathPrefix() const noexcept { return pathPrefix_; }
    const std::string& projectID() const noexcept { return projectID_; }

    // Where envelopes are posted: SCHEME://HOST[:PORT]/[PATH/]api/PROJECT_ID/envelope/.
    std::string envelopeURL() const;
    // The DSN as envelope headers carry it (without any secret).
    std::string text() const;
    // The value of the X-Sentry-Auth header.
    std::string authHeader(std::string_view clientName) const;

    friend bool operator==(const CrashReportDSN&, const CrashReportDSN&) = default;

    // HOST[:PORT]/[PATH/]
    std::string hostAndPrefix() const;

private:

    std::string scheme_;
    std::string publicKey_;
    std::string host_;
    std::optional<int> port_;
    std::string pathPrefix_;
    std::string projectID_;
};

// GoogleTest's printer: the key masked.
void PrintTo(const CrashReportDSN& dsn, std::ostream* out);

// Whether the host names this computer: localhost, 127.0.0.0/8 or [::1].
bool isLoopbackHost(std::string_view host);

}  // namespace outlayer
