// The forwarding and OAuth brokers live under the REST API's root, on the same origin as the base URL.
#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/broker/BrokerClient.h"
#include "OutlayerKit/broker/BrokerError.h"
#include "OutlayerKit/net/URLError.h"
#include "OutlayerKit/oauth/OAuthBrokerClient.h"
#include "OutlayerKit/oauth/OAuthError.h"

#include <gtest/gtest.h>

#include <mutex>

namespace outlayer {
namespace {

// Notes every URL it is asked for and reaches nobody.
class NotingTransport final : public HTTPTransport {
public:
    HTTPResult send(const HTTPRequest& request, std::stop_token) const override {
        std::lock_guard lock(mutex_);
        urls_.push_back(request.url);
        throw URLError(URLError::Code::cannotConnectToHost);
    }
    std::vector<std::string> urls() const {
        std::lock_guard lock(mutex_);
        return urls_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> urls_;
};

TEST(ServiceRoot, IsTheParsedBaseWithoutTheRESTEnding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://ol.example/api/v1", "https://ol.example/x"},
        {"https://ol.example/api/v1///", "https://ol.example/x"},
        {"https://ol.example:8443/svc/api/v1", "https://ol.example:8443/svc/x"},
        {"https://ol.example/api/v1/api/v1", "https://ol.example/api/v1/x"},
        {"https://api/v1/api/v1", "https://api/v1/x"},
        {"http://[::1]:8080/api/v1", "http://[::1]:8080/x"},
        {"https://me:secret@ol.example/api/v1?next=/api/v1#/api/v1", "https://ol.example/x"},
        // Refused: the path does not end in "/api/v1", or there is no URL with a host.
        {"https://api/v1", ""},
        {"https://api/v1/", ""},
        {"https://ol.example/api/v1x", ""},
        {"https://ol.example/API/V1", ""},
        {"https://ol.example/", ""},
        {"https://ol.example", ""},
        {"https://ol.example/api/v1/..", ""},
        {"/api/v1", ""},
        {"https:///api/v1", ""},
        {"not a url/api/v1", ""},
        {"", ""},
    };
    for (const auto& [base, expected] : cases) {
        EXPECT_EQ(serviceURL(base, "/x"), expected) << base;
    }
}

// "https://api/v1" once became the root "https:/", and so the brokers "https://broker/v1" and
// "https://oauth/v1": the bearer key and refresh tokens went to other hosts.
TEST(ServiceRoot, BrokerAndOAuthRequestsStayOnTheBasesOrigin) {
    const std::vector<std::string> bases = {
        "https://api/v1",          "https://api/v1/",        "https://api/v1/api/v1", "https://api:8443/v1",
        "https://apiv1",           "https://evil.test@api/v1", "https://x/api/v1",    "https://x/a/../api/v1",
        "http://127.0.0.1:8080/api/v1", "https://x/api/v1?u=https://y/api/v1",
    };
    for (const std::string& base : bases) {
        SCOPED_TRACE(base);
        const auto transport = std::make_shared<NotingTransport>();
        BrokerClient broker(BrokerClient::brokerURL(base), "key", transport);
        ForwardRequest forward;
        forward.target = {"p.example", "/", "GET", std::nullopt};
        EXPECT_THROW(broker.forward(forward), BrokerError);
        const OAuthBrokerClient oauth(OAuthBrokerClient::oauthURL(base), "key", transport);
        EXPECT_THROW(oauth.mint("/providers/p/mint", "refresh-token"), OAuthError);

        const std::optional<URLComponents> origin = URLComponents::parse(base);
        ASSERT_TRUE(origin.has_value());
        for (const std::string& url : transport->urls()) {
            const std::optional<URLComponents> sent = URLComponents::parse(url);
            EXPECT_TRUE(sent && sent->hasSameOrigin(*origin) && !sent->userInfo) << url;
        }
    }
}

}  // namespace
}  // namespace outlayer
