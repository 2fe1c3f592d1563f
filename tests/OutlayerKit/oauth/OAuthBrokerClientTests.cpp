#include "OAuthTestSupport.h"

#include "OutlayerKit/oauth/OAuthError.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using standin::Fault;
using standin::StandinOAuth;
using test::oauthErrorOf;

TEST(OAuthBrokerClientURL, TheBrokerBaseReplacesOneRESTEndingAfterTrailingSlashes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://ol.example/api/v1", "https://ol.example/oauth/v1"},
        {"https://ol.example/api/v1///", "https://ol.example/oauth/v1"},
        {"https://ol.example/api/v1/api/v1", "https://ol.example/api/v1/oauth/v1"},
        // A base whose path does not end in "/api/v1" keeps its path.
        {"https://ol.example/", "https://ol.example/oauth/v1"},
        {"https://ol.example/base", "https://ol.example/base/oauth/v1"},
        {"https://ol.example/API/V1", "https://ol.example/API/V1/oauth/v1"},
        {"https://api/v1", "https://api/v1/oauth/v1"},
        {"", ""},
    };
    for (const auto& [api, expected] : cases) {
        EXPECT_EQ(OAuthBrokerClient::oauthURL(api), expected) << api;
    }
    const OAuthBrokerClient client("https://ol.example/oauth/v1//", "key", nullptr);
    EXPECT_EQ(client.baseURL(), "https://ol.example/oauth/v1");
}

TEST(OAuthBrokerClientURL, OnlyPathsThatStayBelowTheBaseAreSafe) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/providers/gitlab/mint", true},
        {"/", true},
        {"/a.b/c.d", true},
        {"/v2/%41", true},
        {"providers/gitlab/mint", false},
        {"", false},
        {"/../api/v1/vault", false},
        {"/a/..", false},
        {"/a/%2e%2E/b", false},
        {"/a/.%2e/b", false},
        {"/mint?redirect=x", false},
        {"/mint#x", false},
        {"/mi nt", false},
        {"/mint\t", false},
        {"/mint\r\nX-Injected: 1", false},
        {std::string("/mint\0x", 7), false},
    };
    for (const auto& [path, safe] : cases) {
        EXPECT_EQ(OAuthBrokerClient::isSafePath(path), safe) << path;
    }
}

class OAuthBrokerClientTest : public test::OAuthStandinTest {};

TEST_F(OAuthBrokerClientTest, AMintPostsTheRefreshTokenAloneWithTheBearerKey) {
    const OAuthMintResult minted = brokerClient().mint(test::gitlabMint, test::gitlabToken);
    EXPECT_EQ(minted, (OAuthMintResult{StandinOAuth::accessTokenFor(test::gitlabMint, 1), test::gitlabToken}));

    const standin::RecordedRequest sent = service_->lastRequest(StandinOAuth::mintRoute);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/oauth/v1" + test::gitlabMint);
    EXPECT_EQ(sent.body, R"({"refresh_token":"rt-gitlab-1"})");
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer " + test::apiKey);
    EXPECT_EQ(sent.headers.value("Content-Type"), "application/json");
}

TEST_F(OAuthBrokerClientTest, AGrantMintPostsTheEnvelopeAsIssued) {
    oauth_->installApp("github", "acme");
    const JSONValue envelope = apiClient().postForOpaqueJSON("/providers/github/installation-grant",
                                                             JSONValue(JSONObject{{"instance_key", "acme"}}));
    const std::string token = brokerClient().mintFromGrant(StandinOAuth::grantMintPath, envelope);
    EXPECT_EQ(token, "inst-github-acme#1");
    EXPECT_EQ(service_->lastRequest(StandinOAuth::mintRoute).body, envelope.serialized());

    // Members in the order given, whatever they are.
    const JSONValue unordered = parseJSON(R"({"z":1,"grant":"grant-9","a":[true,null]})");
    EXPECT_THROW(brokerClient().mintFromGrant(StandinOAuth::grantMintPath, unordered), OAuthError);
    EXPECT_EQ(service_->lastRequest(StandinOAuth::mintRoute).body, R"({"z":1,"grant":"grant-9","a":[true,null]})");
}

TEST_F(OAuthBrokerClientTest, FailedAnswersMapToTheirMessagesAndStatuses) {
    const std::string rejected(OAuthBrokerClient::rejectedMessage);
    struct Case {
        int status;
        std::string mintMessage;
        std::string grantMessage;
    };
    const std::vector<Case> cases = {
        {401, rejected, rejected},
        {409, rejected, rejected},
        {403, "oauth mint failed (403)", "installation mint failed (403)"},
        {400, "oauth mint failed (400)", "installation mint failed (400)"},
        {429, "oauth mint failed (429)", "installation mint failed (429)"},
        {503, "oauth mint failed (503)", "installation mint failed (503)"},
    };
    for (const Case& c : cases) {
        service_->setFault(StandinOAuth::mintRoute, Fault::withStatus(c.status).timesOver(2));
        EXPECT_EQ(oauthErrorOf([&] { brokerClient().mint(test::gitlabMint, test::gitlabToken); }),
                  OAuthError(c.mintMessage, c.status))
            << c.status;
        EXPECT_EQ(oauthErrorOf([&] { brokerClient().mintFromGrant(StandinOAuth::grantMintPath, JSONObject{}); }),
                  OAuthError(c.grantMessage, c.status))
            << c.status;
    }
    // The answer of an actual refusal is read the same way.
    EXPECT_EQ(oauthErrorOf([&] { brokerClient().mint(test::gitlabMint, "rt-unknown"); }), OAuthError(rejected, 401));
    EXPECT_EQ(oauthErrorOf([&] { brokerClient("unknown-key").mint(test::gitlabMint, test::gitlabToken); }),
              OAuthError(rejected, 401));
}

TEST_F(OAuthBrokerClientTest, RefreshTokenMintAnswersAreReadLeniently) {
    struct Case {
        std::string body;
        OAuthMintResult expected;
    };
    const std::vector<Case> cases = {
        {R"(["at"])", {"", std::nullopt}},
        {R"("at")", {"", std::nullopt}},
        {R"({"access_token":42,"refresh_token":7})", {"", std::nullopt}},
        {R"({"access_token":"at-1","refresh_token":null})", {"at-1", std::nullopt}},
        {R"({"access_token":"at-1","refresh_token":""})", {"at-1", ""}},
        {R"({"access_token":"","refresh_token":"rt-2"})", {"", "rt-2"}},
        {R"({"refresh_token":"rt-2","expires_in":5,"access_token":"at-3"})", {"at-3", "rt-2"}},
    };
    for (const Case& c : cases) {
        service_->setFault(StandinOAuth::mintRoute, Fault::withBody(c.body).once());
        EXPECT_EQ(brokerClient().mint(test::gitlabMint, test::gitlabToken), c.expected) << c.body;
    }
}

TEST_F(OAuthBrokerClientTest, MalformedAnswersFailWithStatus502) {
    const OAuthError malformed(std::string(OAuthBrokerClient::malformedMessage), 502);
    for (const std::string body : {"", "not json", "{\"access_token\":"}) {
        service_->setFault(StandinOAuth::mintRoute, Fault::withBody(body).once());
        EXPECT_EQ(oauthErrorOf([&] { brokerClient().mint(test::gitlabMint, test::gitlabToken); }), malformed) << body;
    }
    for (const std::string body :
         {"", "not json", "[]", "{}", R"({"access_token":""})", R"({"access_token":5})", R"({"token":"x"})"}) {
        service_->setFault(StandinOAuth::mintRoute, test::answer(200, body).once());
        EXPECT_EQ(oauthErrorOf([&] { brokerClient().mintFromGrant(StandinOAuth::grantMintPath, JSONObject{}); }),
                  malformed)
            << body;
    }
}

TEST_F(OAuthBrokerClientTest, StatusesBelow400AreReadAsAnswers) {
    service_->setFault(StandinOAuth::mintRoute, test::answer(302, R"({"access_token":"at-302"})").once());
    EXPECT_EQ(brokerClient().mint(test::gitlabMint, test::gitlabToken).accessToken, "at-302");

    // No content is no JSON.
    service_->setFault(StandinOAuth::mintRoute, Fault::withStatus(204).once());
    EXPECT_EQ(oauthErrorOf([&] { brokerClient().mint(test::gitlabMint, test::gitlabToken); }).message(),
              OAuthBrokerClient::malformedMessage);
}

TEST_F(OAuthBrokerClientTest, AnAnswerWithoutTheServiceIdentityIsStillRead) {
    service_->setFault(StandinOAuth::mintRoute, Fault::withoutIdentity().once());
    EXPECT_EQ(brokerClient().mint(test::gitlabMint, test::gitlabToken).accessToken,
              StandinOAuth::accessTokenFor(test::gitlabMint, 1));
}

TEST_F(OAuthBrokerClientTest, PathsThatWouldLeaveTheBrokerAreRefusedBeforeSending) {
    const OAuthError invalid(std::string(OAuthBrokerClient::invalidURLMessage), 502);
    for (const std::string path : {"providers/gitlab/mint", "/../api/v1/vault", "/%2e%2e/api/v1/vault",
                                   "/mint?x=1", "/mint#x", "/mi nt", "@evil.example/mint"}) {
        EXPECT_EQ(oauthErrorOf([&] { brokerClient().mint(path, test::gitlabToken); }), invalid) << path;
        EXPECT_EQ(oauthErrorOf([&] { brokerClient().mintFromGrant(path, JSONObject{}); }), invalid) << path;
    }
    // A base that makes no URL with the path fails the same way.
    const OAuthBrokerClient hostless("http:", test::apiKey, transport_);
    EXPECT_EQ(oauthErrorOf([&] { hostless.mint("//evil.example/mint", test::gitlabToken); }), invalid);
    EXPECT_TRUE(transport_->exchanges().empty());
}

TEST_F(OAuthBrokerClientTest, ATransportFailureNamesTheBrokerAsUnreachable) {
    const OAuthBrokerClient client = brokerClient();
    service_->stop();
    const OAuthError error = oauthErrorOf([&] { client.mint(test::gitlabMint, test::gitlabToken); });
    EXPECT_EQ(error.status(), 502);
    EXPECT_TRUE(error.message().starts_with("could not reach oauth-broker: ")) << error.message();
    EXPECT_GT(error.message().size(), std::string_view("could not reach oauth-broker: ").size());
    EXPECT_FALSE(error.reason());
    EXPECT_EQ(error.message().find(test::gitlabToken), std::string::npos);
}

}  // namespace
}  // namespace outlayer
