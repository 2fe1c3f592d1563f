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

// Each base with the root both brokers sit under ("" when there is none).
TEST(ServiceRoot, IsTheParsedBaseWithoutOneRESTEnding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://svc.test/api/v1", "https://svc.test"},
        {"https://svc.test/api/v1/", "https://svc.test"},
        {"https://svc.test/api/v1///", "https://svc.test"},
        {"https://svc.test/", "https://svc.test"},
        {"https://svc.test", "https://svc.test"},
        {"https://svc.test/api/v1/api/v1", "https://svc.test/api/v1"},
        {"https://svc.test/api/v1/api/v1//", "https://svc.test/api/v1"},
        {"https://svc.test:8443/svc/api/v1", "https://svc.test:8443/svc"},
        // Without the exact ending the whole path stays, less its trailing slashes.
        {"https://svc.test/base", "https://svc.test/base"},
        {"https://svc.test/base///", "https://svc.test/base"},
        {"https://svc.test/xapi/v1", "https://svc.test/xapi/v1"},
        {"https://svc.test/api/v1x", "https://svc.test/api/v1x"},
        {"https://svc.test/API/V1", "https://svc.test/API/V1"},
        {"https://svc.test/Api/v1/", "https://svc.test/Api/v1"},
        {"https://svc.test/api/v1/..", "https://svc.test/api/v1/.."},
        // The ending is looked for in the path, never in the host.
        {"https://api/v1", "https://api/v1"},
        {"https://api/v1/", "https://api/v1"},
        {"https://api/v1/api/v1", "https://api/v1"},
        {"http://[::1]:8080/api/v1", "http://[::1]:8080"},
        {"https://me:secret@svc.test/api/v1?next=/api/v1#/api/v1", "https://svc.test"},
        // No URL with a host: no root.
        {"/api/v1", ""},
        {"https:///api/v1", ""},
        {"not a url/api/v1", ""},
        {"", ""},
    };
    for (const auto& [base, root] : cases) {
        SCOPED_TRACE(base);
        EXPECT_EQ(serviceURL(base, "/x"), root.empty() ? "" : root + "/x");
        EXPECT_EQ(BrokerClient::brokerURL(base), root.empty() ? "" : root + "/broker/v1");
        EXPECT_EQ(OAuthBrokerClient::oauthURL(base), root.empty() ? "" : root + "/oauth/v1");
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
