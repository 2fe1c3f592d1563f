#pragma once

#include "OutlayerKit/crashreport/EnvelopeCrashReportClient.h"
#include "standin/CrashReportReceiver.h"
#include "standin/StandinService.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace outlayer::test {

inline constexpr const char* receiverKey = "0123456789abcdef0123456789abcdef";
inline constexpr std::chrono::seconds flushTimeout{60};

// The JSON text at a dotted path of a received event, for comparing; "<missing>" when absent.
inline std::string text(const JSONValue& value, const char* path) {
    const JSONValue* found = value.valueAtDottedPath(path);
    return found ? found->serialized() : "<missing>";
}

// A crash-report receiver on 127.0.0.1 and a report folder of the test's own.
class CrashReportFixture : public ::testing::Test {
protected:
    CrashReportFixture() {
        auto feature = std::make_unique<standin::CrashReportReceiver>();
        receiver_ = feature.get();
        std::vector<std::unique_ptr<standin::StandinFeature>> features;
        features.push_back(std::move(feature));
        standin::StandinService::Options options;
        options.account = standin::demoAccount("unused");
        service_ = std::make_unique<standin::StandinService>(options, std::move(features));
    }

    std::string dsn() const { return "http://" + std::string(receiverKey) + "@127.0.0.1:" + std::to_string(service_->port()) + "/42"; }
    std::filesystem::path reports() const { return temp_.path() / "reports"; }

    // A client on the test's folder; in-process clients leave the process's handlers alone.
    std::unique_ptr<EnvelopeCrashReportClient> startedClient(
        const std::function<void(CrashReportOptions&)>& adjust = {}) const {
        EnvelopeCrashReportClient::Configuration configuration;
        configuration.reportsDirectory = reports();
        auto client = std::make_unique<EnvelopeCrashReportClient>(configuration);
        client->start([&](CrashReportOptions& options) {
            options.dsn = dsn();
            options.allowLoopbackHTTP = true;
            options.crashHandler = false;
            options.uncaughtExceptions = false;
            if (adjust) {
                adjust(options);
            }
        });
        return client;
    }

    static void flush(EnvelopeCrashReportClient& client) { ASSERT_TRUE(client.flush(flushTimeout)); }

    // The event payloads the receiver accepted, in order.
    std::vector<JSONValue> receivedEvents() const {
        std::vector<JSONValue> events;
        for (const standin::ReceivedEnvelope& envelope : receiver_->envelopes()) {
            if (auto event = envelope.payload("event")) {
                events.push_back(std::move(*event));
            }
        }
        return events;
    }

    // Every file left in the report folder, with its content.
    std::vector<std::pair<std::string, std::string>> leftFiles() const {
        std::vector<std::pair<std::string, std::string>> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(reports(), error)) {
            files.emplace_back(entry.path().filename().string(), readFile(entry.path()));
        }
        return files;
    }

    TemporaryDirectory temp_;
    standin::CrashReportReceiver* receiver_ = nullptr;
    std::unique_ptr<standin::StandinService> service_;
};

}  // namespace outlayer::test
