#include "OutlayerKit/net/DeviceHeaderTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace outlayer {
namespace {

// Keeps every request it is given and answers 200.
class RecordingTransport final : public HTTPTransport {
public:
    HTTPResult send(const HTTPRequest& request, std::stop_token) const override {
        std::lock_guard guard(mutex_);
        sent_.push_back(request);
        return HTTPResult{"", HTTPResponse{200, {}}};
    }
    std::vector<HTTPRequest> sent() const {
        std::lock_guard guard(mutex_);
        return sent_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<HTTPRequest> sent_;
};

HTTPRequest requestFor(const std::string& url) {
    HTTPRequest request;
    request.url = url;
    return request;
}

TEST(DeviceHeaderTransport, TagsOnlyRequestsUnderTheServiceBaseURLOnceThereIsAToken) {
    struct Case {
        std::optional<std::string> token;
        std::string baseURL;
        std::string url;
        std::optional<std::string> expectedHeader;
    };
    const std::string base = "http://localhost:8080/api/v1/";
    const std::vector<Case> cases = {
        {std::nullopt, base, "http://localhost:8080/api/v1/me", std::nullopt},
        {"abc123", base, "http://localhost:8080/api/v1/me", "abc123"},
        {"abc123", base, "http://localhost:8080/api/v1?x=1", "abc123"},
        {"abc123", base, "http://localhost:8080/api/v1", "abc123"},
        {"", base, "http://localhost:8080/api/v1/me", ""},
        {"abc123", base, "http://localhost:8080/api/v10/me", std::nullopt},
        {"abc123", base, "http://localhost:8080/broker/v1/forward", std::nullopt},
        {"abc123", base, "http://elsewhere.example/api/v1/me", std::nullopt},
        {"abc123", base, "HTTP://LOCALHOST:8080/api/v1/me", std::nullopt},
        {"abc123", base, "", std::nullopt},
        {"abc123", "", "http://localhost:8080/api/v1/me", std::nullopt},
        {"abc123", "/", "/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " under " + c.baseURL);
        auto inner = std::make_shared<RecordingTransport>();
        auto context = std::make_shared<DevicePushContext>(c.baseURL, c.token);
        const DeviceHeaderTransport transport(inner, context);
        transport.send(requestFor(c.url), {});
        ASSERT_EQ(inner->sent().size(), 1U);
        EXPECT_EQ(inner->sent()[0].headers.value(DeviceHeaderTransport::headerName), c.expectedHeader);
        EXPECT_EQ(inner->sent()[0].url, c.url);
    }
}

TEST(DeviceHeaderTransport, ReplacesAnExistingHeaderAndLeavesTheCallersRequestAlone) {
    auto inner = std::make_shared<RecordingTransport>();
    auto context = std::make_shared<DevicePushContext>("https://svc.example/api/v1", "new-token");
    const DeviceHeaderTransport transport(inner, context);
    HTTPRequest request = requestFor("https://svc.example/api/v1/providers");
    request.headers.add("x-ol-device", "old-1");
    request.headers.add("X-OL-Device", "old-2");
    const HTTPRequest original = request;
    transport.send(request, {});
    EXPECT_EQ(request, original);
    const HTTPHeaders sent = inner->sent().at(0).headers;
    EXPECT_EQ(sent.value("X-OL-Device"), "new-token");
    EXPECT_EQ(sent.fields().size(), 1U);
}

TEST(DeviceHeaderTransport, FollowsChangesOfTheSharedContext) {
    auto inner = std::make_shared<RecordingTransport>();
    auto context = std::make_shared<DevicePushContext>("https://a.example/api/v1");
    const DeviceHeaderTransport transport(inner, context);
    const auto headerFor = [&](const std::string& url) {
        transport.send(requestFor(url), {});
        return inner->sent().back().headers.value("X-OL-Device");
    };
    EXPECT_EQ(headerFor("https://a.example/api/v1/me"), std::nullopt);
    context->setDeviceToken("t1");
    EXPECT_EQ(headerFor("https://a.example/api/v1/me"), "t1");
    context->setAppServerBaseURL("https://b.example/api/v1");
    EXPECT_EQ(headerFor("https://a.example/api/v1/me"), std::nullopt);
    EXPECT_EQ(headerFor("https://b.example/api/v1/me"), "t1");
    context->setDeviceToken(std::nullopt);
    EXPECT_EQ(headerFor("https://b.example/api/v1/me"), std::nullopt);
}

TEST(DevicePushContextConcurrent, TokenChangesNeverTearAValueSeenByRequests) {
    auto inner = std::make_shared<RecordingTransport>();
    const std::string tokenA(64, 'a');
    const std::string tokenB(64, 'b');
    auto context = std::make_shared<DevicePushContext>("https://svc.example/api/v1", tokenA);
    const DeviceHeaderTransport transport(inner, context);

    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < 2000; ++i) {
            context->setDeviceToken(i % 2 == 0 ? tokenB : tokenA);
            context->setAppServerBaseURL(i % 3 == 0 ? "https://svc.example/api/v1/" : "https://svc.example/api/v1");
        }
        done = true;
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            while (!done) {
                transport.send(requestFor("https://svc.example/api/v1/me"), {});
            }
        });
    }
    changer.join();
    for (auto& sender : senders) {
        sender.join();
    }
    for (const HTTPRequest& request : inner->sent()) {
        const auto value = request.headers.value("X-OL-Device");
        ASSERT_TRUE(value == tokenA || value == tokenB) << value.value_or("(none)");
    }
}

}  // namespace
}  // namespace outlayer
