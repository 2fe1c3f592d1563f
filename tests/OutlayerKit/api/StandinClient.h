#pragma once

#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "standin/StandinService.h"

#include <gtest/gtest.h>

namespace outlayer::test {

inline constexpr const char* standinAPIKey = "test-key-0123";

// A stand-in with the demo account, and clients for it.
class StandinClientTest : public ::testing::Test {
protected:
    StandinClientTest() : service_(options()) {}

    static standin::StandinService::Options options() {
        standin::StandinService::Options options;
        options.account = standin::demoAccount(standinAPIKey);
        return options;
    }

    APIClient client(std::string key = standinAPIKey) const {
        return APIClient(service_.baseURL(), std::move(key), std::make_shared<CurlTransport>());
    }

    // Method, path and query as sent, the bearer key, "Accept", and the body with its content type.
    void expectRequest(const std::string& route, const std::string& method, const std::string& target,
                       const std::optional<std::string>& body = std::nullopt) const {
        SCOPED_TRACE(route);
        const standin::RecordedRequest recorded = service_.lastRequest(route);
        EXPECT_EQ(recorded.method, method);
        EXPECT_EQ(recorded.target, target);
        EXPECT_EQ(recorded.headers.value("Authorization"), std::string("Bearer ") + standinAPIKey);
        EXPECT_EQ(recorded.headers.value("Accept"), "application/json");
        EXPECT_FALSE(recorded.headers.contains("X-OL-Device"));
        if (body) {
            EXPECT_EQ(recorded.headers.value("Content-Type"), "application/json");
            EXPECT_EQ(recorded.body, *body);
        } else {
            EXPECT_FALSE(recorded.headers.contains("Content-Type"));
            EXPECT_EQ(recorded.body, "");
        }
    }

    standin::StandinService service_;
};

}  // namespace outlayer::test
