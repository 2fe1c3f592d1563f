#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/HTTPTransport.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace outlayer {

// What the OAuth broker gave for a refresh token.
struct OAuthMintResult {
    // Empty when the answer carried none.
    std::string accessToken;
    // Present when the answer carried one as a string; a value other than the one sent means the
    // provider rotated the refresh token.
    std::optional<std::string> refreshToken;

    friend bool operator==(const OAuthMintResult&, const OAuthMintResult&) = default;
};

// The client of the service's OAuth broker, which turns a refresh token or an installation grant
// into a provider access token. Immutable: it neither caches nor retries, and calls from many
// threads may be in flight at once. Every failure is an OAuthError; a fired stop token ends a call
// with CancellationError.
class OAuthBrokerClient {
public:
    // The broker base from the REST base: its root (see serviceURL) and "/oauth/v1"; empty when the
    // base is no URL with a host.
    static std::string oauthURL(std::string_view apiBaseURL);

    // Whether a path named by the service may be appended to a base URL: it starts with "/" and
    // holds no "..", "?", "#", whitespace or control character, so that it stays below the base.
    static bool isSafePath(std::string_view path) noexcept;

    OAuthBrokerClient(std::string_view baseURL, std::string apiKey, std::shared_ptr<const HTTPTransport> transport);

    // The base without trailing "/".
    const std::string& baseURL() const noexcept { return baseURL_; }

    // Exchanges a refresh token at base + path. An answer without an access token is no error here.
    OAuthMintResult mint(std::string_view path, std::string_view refreshToken, std::stop_token stopToken = {}) const;

    // Exchanges an installation grant, posted as it was issued, for an access token.
    std::string mintFromGrant(std::string_view path, const JSONValue& envelope, std::stop_token stopToken = {}) const;

    static constexpr std::string_view rejectedMessage =
        "OAuth credential rejected \xE2\x80\x94 reconnect this provider in the app.";
    static constexpr std::string_view malformedMessage = "oauth-broker returned a malformed mint response";
    static constexpr std::string_view invalidURLMessage = "could not reach oauth-broker: invalid URL";

private:
    // Sends the body to base + path; gives the answer when its status is below 400.
    HTTPResult post(std::string_view path, const JSONValue& body, std::string_view failurePrefix,
                    std::stop_token stopToken) const;

    std::string baseURL_;
    std::string apiKey_;
    std::shared_ptr<const HTTPTransport> transport_;
};

}  // namespace outlayer
