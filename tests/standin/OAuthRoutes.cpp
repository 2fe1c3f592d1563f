/*
 * Simulates an OAuth broker. It mints from a refresh token for registered connections and issues
 * installation grants that can each be exchanged for an access token once. One StandinOAuth holds
 * the connections, installations and grants under its mutex and serves both routes. Tests set it
 * up with connect and installApp, then read back refreshToken, mintCount, grantCount and
 * grantMintCount.
 */
#include "standin/StandinOAuth.h"

namespace outlayer::standin {

namespace {

class OAuthFeature final : public StandinFeature {
public:
    explicit OAuthFeature(std::shared_ptr<StandinOAuth> oauth) : oauth_(std::move(oauth)) {}

    void install(StandinRouter& router, const std::string& prefix) override {
        // This route is not under the prefix. The capture keeps its leading slash, so
        // "/oauth/v1/providers/gcp/mint" gives the mint path "/providers/gcp/mint".
        router.route("POST", "/oauth/v1(/.*)", StandinOAuth::mintRoute,
                     [oauth = oauth_](const Call& call, StandinAccount&) {
                         return oauth->mint(call.captures.at(0), call.json());
                     });
        router.route("POST", prefix + "/providers/([^/]+)/installation-grant", StandinOAuth::grantRoute,
                     [oauth = oauth_](const Call& call, StandinAccount&) {
                         return oauth->issueGrant(call.captures.at(0), call.json());
                     });
    }

private:
    std::shared_ptr<StandinOAuth> oauth_;
};

}  // namespace

// Connecting a path that already exists replaces its refresh token and its rotation setting, but
// keeps its mint count and its retired tokens.
void StandinOAuth::connect(const std::string& mintPath, const std::string& refreshToken, bool rotates) {
    std::lock_guard lock(mutex_);
    Connection& connection = connections_[mintPath];
    connection.refreshToken = refreshToken;
    connection.rotates = rotates;
}

// The path must already have been connected. Unlike mintCount, there is no fallback for an unknown
// path.
void StandinOAuth::setRotates(const std::string& mintPath, bool rotates) {
    std::lock_guard lock(mutex_);
    connections_.at(mintPath).rotates = rotates;
}

std::string StandinOAuth::refreshToken(const std::string& mintPath) const {
    std::lock_guard lock(mutex_);
    return connections_.at(mintPath).refreshToken;
}

// An unknown path counts 0 mints.
int StandinOAuth::mintCount(const std::string& mintPath) const {
    std::lock_guard lock(mutex_);
    const auto found = connections_.find(mintPath);
    return found == connections_.end() ? 0 : found->second.minted;
}

void StandinOAuth::installApp(const std::string& provider, const std::string& instanceKey) {
    std::lock_guard lock(mutex_);
    installations_.emplace(provider, instanceKey);
}

int StandinOAuth::grantCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(grants_.size());
}

int StandinOAuth::grantMintCount() const {
    std::lock_guard lock(mutex_);
    return grantMints_;
}

// accessTokenFor("/providers/gcp/mint", 2) gives "at/providers/gcp/mint#2".
std::string StandinOAuth::accessTokenFor(const std::string& mintPath, int number) {
    return "at" + mintPath + "#" + std::to_string(number);
}

// The number comes from rotations_, which counts over every connection, so no two rotations
// anywhere produce the same token.
std::string StandinOAuth::rotatedTokenFor(int number) { return "rt-rotated-" + std::to_string(number); }

Reply StandinOAuth::mint(const std::string& mintPath, const std::optional<JSONValue>& body) {
    // The grant path is checked first and takes a different body; a request with no body gets 400.
    if (mintPath == grantMintPath) {
        return body ? mintFromGrant(*body) : Reply::error(400, "invalid_grant");
    }
    const std::string* sent = stringMember(body, "refresh_token");
    // The body must hold refresh_token as its only member; any other member makes it 400.
    if (sent == nullptr || body->objectValue()->count() != 1) {
        return Reply::error(400, "invalid_request");
    }
    std::lock_guard lock(mutex_);
    const auto found = connections_.find(mintPath);
    if (found == connections_.end()) {
        return Reply::error(404, "unknown_connection");
    }
    Connection& connection = found->second;
    if (*sent != connection.refreshToken) {
        // A token that was retired by rotation gets 409, while any other wrong token gets 401, so
        // reuse of an old token can be told apart from a bad one.
        return connection.retired.contains(*sent) ? Reply::error(409, "refresh_token_rotated")
                                                  : Reply::error(401, "invalid_grant");
    }
    // On a rotating connection, the first mint returns access token number 1. The sent token moves
    // to the retired set, and the answer carries the new refresh token ("rt-rotated-1" if this is
    // the first rotation anywhere).
    const std::string accessToken = accessTokenFor(mintPath, ++connection.minted);
    if (connection.rotates) {
        connection.retired.insert(connection.refreshToken);
        connection.refreshToken = rotatedTokenFor(++rotations_);
    }
    return Reply::json(JSONObject{{"access_token", accessToken},
                                  {"token_type", "bearer"},
                                  {"expires_in", 3600},
                                  {"refresh_token", connection.refreshToken}});
}

Reply StandinOAuth::issueGrant(const std::string& provider, const std::optional<JSONValue>& body) {
    const std::string* instanceKey = stringMember(body, "instance_key");
    if (instanceKey == nullptr) {
        return Reply::error(400, "invalid_request");
    }
    std::lock_guard lock(mutex_);
    // Grants go only to provider and instance pairs that were installed. They are numbered from
    // the current count, so the first is "grant-1".
    if (!installations_.contains({provider, *instanceKey})) {
        return Reply::error(404, "no_installation");
    }
    const std::string grant = "grant-" + std::to_string(grants_.size() + 1);
    grants_.emplace(grant, Grant{provider, *instanceKey});
    return Reply::json(JSONObject{{"grant", grant},
                                  {"provider", provider},
                                  {"instance_key", *instanceKey},
                                  {"expires_in", 60}});
}

Reply StandinOAuth::mintFromGrant(const JSONValue& envelope) {
    const std::string* grant = stringMember(&envelope, "grant");
    std::lock_guard lock(mutex_);
    const auto found = grant != nullptr ? grants_.find(*grant) : grants_.end();
    // A grant is good for one exchange. A second try gets the same 401 as an unknown grant. The
    // access token's number counts exchanges over all grants.
    if (found == grants_.end() || found->second.used) {
        return Reply::error(401, "invalid_grant");
    }
    found->second.used = true;
    ++grantMints_;
    return Reply::json(JSONObject{
        {"access_token", "inst-" + found->second.provider + "-" + found->second.instanceKey + "#" +
                             std::to_string(grantMints_)},
        {"refresh_token", "never-stored"}});
}

std::unique_ptr<StandinFeature> oauthFeature(std::shared_ptr<StandinOAuth> oauth) {
    return std::make_unique<OAuthFeature>(std::move(oauth));
}

}  // namespace outlayer::standin
