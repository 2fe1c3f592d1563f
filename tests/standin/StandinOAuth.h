#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "standin/StandinService.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace outlayer::standin {

// The service's OAuth broker and the installation grants of its REST API, with the provider
// connections behind them. Thread-safe; tests set it up before or while the stand-in serves.
//
// A refresh-token connection is minted at its own path below "/oauth/v1". The one refresh token
// valid upstream mints an access token; with rotation on, every mint also issues a new refresh
// token and the old one becomes void: sent again it is answered 409, an unknown one 401.
//
// An installation connection issues grants at "/api/v1/providers/<provider>/installation-grant"
// for {"instance_key"}; each grant, posted as issued to "/oauth/v1/installations/mint", mints one
// access token.
class StandinOAuth {
public:
    static constexpr const char* mintRoute = "POST /oauth/v1{mint}";
    static constexpr const char* grantRoute = "POST /providers/{provider}/installation-grant";
    static constexpr const char* grantMintPath = "/installations/mint";

    // A connection minted at `mintPath` (below "/oauth/v1"), holding `refreshToken` upstream.
    void connect(const std::string& mintPath, const std::string& refreshToken, bool rotates = false);
    // Rotation as the provider's own choice, from the next mint on.
    void setRotates(const std::string& mintPath, bool rotates);
    // The refresh token valid upstream now.
    std::string refreshToken(const std::string& mintPath) const;
    // Access tokens minted at the path so far.
    int mintCount(const std::string& mintPath) const;

    // An installation of `provider` for the account `instanceKey` (empty for its only one).
    void installApp(const std::string& provider, const std::string& instanceKey);
    int grantCount() const;
    int grantMintCount() const;

    // The access token the n-th mint at a path gives (n from 1), and the refresh token of the n-th
    // rotation of the whole broker.
    static std::string accessTokenFor(const std::string& mintPath, int number);
    static std::string rotatedTokenFor(int number);

    Reply mint(const std::string& mintPath, const std::optional<JSONValue>& body);
    Reply issueGrant(const std::string& provider, const std::optional<JSONValue>& body);

private:
    struct Connection {
        std::string refreshToken;
        bool rotates = false;
        std::set<std::string> retired;
        int minted = 0;
    };
    struct Grant {
        std::string provider;
        std::string instanceKey;
        bool used = false;
    };

    Reply mintFromGrant(const JSONValue& envelope);

    mutable std::mutex mutex_;
    std::map<std::string, Connection> connections_;
    std::set<std::pair<std::string, std::string>> installations_;
    std::map<std::string, Grant> grants_;
    int rotations_ = 0;
    int grantMints_ = 0;
};

// Installs the broker at "/oauth/v1" and the grant route under the REST API; both check the
// bearer key like the REST API does.
std::unique_ptr<StandinFeature> oauthFeature(std::shared_ptr<StandinOAuth> oauth);

}  // namespace outlayer::standin
