// Crash reporting started the way the application starts it, against a receiver on 127.0.0.1: what
// arrives is tagged and fingerprinted and holds none of the secrets planted along the way; without a
// key nothing arrives; a process that ends badly is reported at the next start, through the hooks.
#include "../crashreport/CrashReportTestSupport.h"
#include "CrashReportingProbe.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"
#include "OutlayerKit/diagnostics/SystemLog.h"
#include "OutlayerKit/vault/JWECompact.h"
#include "support/LoopbackCrashReportClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace outlayer {
namespace {

constexpr const char* apiKey = "ol_live_3xT9vQ2mK8pW5rZ7";
constexpr const char* bearerCredential = "q7Zr2xKv9m";
constexpr const char* vaultPasswordLike = "correct-horse-battery-staple-0042";
constexpr const char* defaultBaseURL = "https://api.example.com/api/v1";

std::string compactJWE() {
    const std::string plaintext = R"({"v":1,"entries":{}})";
    return JWECompact::encrypt(std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()),
                               vaultPasswordLike, JWECompact::Params{std::vector<std::uint8_t>(16, 7), 1000});
}

std::string text(const JSONValue& value, const char* path) {
    const JSONValue* found = value.valueAtDottedPath(path);
    return found ? found->serialized() : "<missing>";
}

// Each envelope's header and payloads, as the receiver got them.
std::string everythingReceived(const std::vector<standin::ReceivedEnvelope>& envelopes) {
    std::string all;
    for (const standin::ReceivedEnvelope& envelope : envelopes) {
        all += envelope.header.serialized() + "\n";
        for (const auto& item : envelope.items) {
            all += item.header.serialized() + "\n" + item.payload + "\n";
        }
    }
    return all;
}

class CrashReportingEndToEnd : public test::CrashReportFixture {
protected:
    // The lifecycle lines of the tests are not wanted in their output.
    CrashReportingEndToEnd() : client_(configuration()), loopback_(client_, inProcess) {
        detail::setCrashReportClientForTesting(&loopback_);
        SystemLog::setSinkForTesting([](SystemLogType, std::string_view) {});
    }
    ~CrashReportingEndToEnd() override {
        SystemLog::setSinkForTesting({});
        detail::setCrashReportClientForTesting(nullptr);
    }

    EnvelopeCrashReportClient::Configuration configuration() const {
        EnvelopeCrashReportClient::Configuration configuration;
        configuration.reportsDirectory = reports();
        return configuration;
    }

    InfoPlist infoWith(std::string key) const {
        return InfoPlist({{"CFBundleIdentifier", "ol.outlayer.menubar"},
                          {"CFBundleShortVersionString", "1.4.0"},
                          {"CFBundleVersion", "312"},
                          {std::string(InfoPlist::crashReportKeyEntry), std::move(key)}});
    }

    // This test's process keeps its own signal and terminate handlers.
    static void inProcess(CrashReportOptions& options) {
        options.crashHandler = false;
        options.uncaughtExceptions = false;
    }

    EnvelopeCrashReportClient client_;
    test::LoopbackCrashReportClient loopback_;
};

TEST_F(CrashReportingEndToEnd, WhatArrivesIsTaggedFingerprintedAndHoldsNoPlantedSecret) {
    const std::string jwe = compactJWE();
    const std::string brokerURL = "https://api.example.com/broker/v1/forward/openai?sig=abc";
    const std::string storedBaseURL = "https://ci:" + std::string(vaultPasswordLike) + "@api.example.com:8443/api/v1?key=" + apiKey;
    startCrashReporting(infoWith(dsn()));
    ASSERT_TRUE(crashReportClient().isEnabled());
    crashReportClient().configureScope(
        [&](CrashReportScope& scope) { setBaseURLTags(scope, storedBaseURL, defaultBaseURL); });

    recordLifecycleEvent(AppLogEvent::launch());
    recordLifecycleEvent(AppLogEvent::baseURLRejected("GET " + brokerURL + " answered for Bearer " + bearerCredential));
    recordLifecycleEvent(AppLogEvent::grantChanged("github:" + std::string(apiKey), "grant_revoked"));
    CrashReportBreadcrumb network;
    network.category = "http";
    network.message = "GET " + storedBaseURL;
    crashReportClient().addBreadcrumb(network);
    CrashReportBreadcrumb withData;
    withData.category = "vault";
    withData.message = "sealed " + jwe;
    withData.data = CrashReportValue::Map{{"vault_password", vaultPasswordLike}, {"sent", jwe}, {"next", storedBaseURL}};
    crashReportClient().addBreadcrumb(withData);

    const ErrorClassification classification(
        "APIError.status " + brokerURL, "http_status", DiagnosticLevel::error, Suppression::none,
        {{FingerprintTag::status, "500"}, {FingerprintTag::method, "POST " + jwe}},
        {{"path", "/api/v1/vault?api_key=" + std::string(apiKey)}, {"authorization", "Bearer " + std::string(bearerCredential)},
         {"note", std::string("password ") + vaultPasswordLike}});
    EXPECT_EQ(captureOperationError(classification, "saveAPIKey"), "http_status");
    flush(client_);

    const auto envelopes = receiver_->envelopes();
    const auto events = receivedEvents();
    ASSERT_EQ(events.size(), 1u);
    const JSONValue& event = events[0];
    EXPECT_EQ(text(event, "level"), R"("error")");
    EXPECT_EQ(text(event, "message.formatted"), R"("APIError.status [redacted]")");
    EXPECT_EQ(text(event, "tags"), R"j({"app_version":"1.4.0 (312)","authorization":"[redacted]",)j"
                                   R"j("base_url_host":"api.example.com:8443","base_url_is_default":"false",)j"
                                   R"j("error_category":"http_status","method":"POST [redacted]",)j"
                                   R"j("note":"password [redacted]","operation":"saveAPIKey","path":"/api/v1/vault?api_key=[redacted]",)j"
                                   R"j("status":"500"})j");
    EXPECT_EQ(text(event, "fingerprint"), R"(["APIError.status [redacted]","saveAPIKey","POST [redacted]","500"])");
    std::vector<std::string> trail;
    for (const JSONValue& crumb : *event.valueAtDottedPath("breadcrumbs.values")->arrayValue()) {
        trail.push_back(text(crumb, "category") + " " + text(crumb, "message"));
    }
    EXPECT_EQ(trail, (std::vector<std::string>{
                         R"("lifecycle" "launch")",
                         // The bearer rule takes the credential up to the next blank, closing parenthesis included.
                         R"("config" "base URL rejected (GET [redacted] answered for Bearer [redacted]")",
                         R"x("refresh" "refresh skipped a card whose grant changed (grant_revoked)")x",
                         R"("vault" "sealed [redacted]")"}));

    // The records of the two events with data, with the scope's attributes.
    std::vector<std::string> records;
    for (const standin::ReceivedEnvelope& envelope : envelopes) {
        if (const auto logs = envelope.payload("log")) {
            for (const JSONValue& record : *logs->member("items")->arrayValue()) {
                records.push_back(text(record, "body") + " " + text(record, "attributes.base_url_host.value"));
            }
        }
    }
    EXPECT_EQ(records, (std::vector<std::string>{
                           R"("base URL rejected (GET [redacted] answered for Bearer [redacted]" "api.example.com:8443")",
                           R"x("refresh skipped a card whose grant changed (grant_revoked)" "api.example.com:8443")x"}));

    const std::string received = everythingReceived(envelopes);
    for (const std::string& secret : {std::string(apiKey), std::string(bearerCredential), std::string(vaultPasswordLike),
                                      jwe, jwe.substr(0, jwe.find('.')), std::string("/broker/v1/"), std::string("sig=abc")}) {
        EXPECT_EQ(received.find(secret), std::string::npos) << secret;
    }
    EXPECT_TRUE(leftFiles().empty());
}

TEST_F(CrashReportingEndToEnd, WithoutAKeyNothingIsSentOrWrittenAndTheCategoryIsStillReturned) {
    startCrashReporting(infoWith(" \n "));
    EXPECT_FALSE(crashReportClient().isEnabled());
    crashReportClient().configureScope(
        [](CrashReportScope& scope) { setBaseURLTags(scope, defaultBaseURL, defaultBaseURL); });
    recordLifecycleEvent(AppLogEvent::baseURLRejected("Enter a base URL."));
    const ErrorClassification reportable("APIError.status", "http_status", DiagnosticLevel::error, Suppression::none);
    EXPECT_EQ(captureOperationError(reportable, "refreshNow"), "http_status");
    EXPECT_TRUE(client_.flush(test::flushTimeout));

    EXPECT_TRUE(service_->requests().empty());
    EXPECT_FALSE(std::filesystem::exists(reports()));
}

TEST_F(CrashReportingEndToEnd, AProcessThatEndsBadlyIsReportedAtTheNextStartThroughTheHooks) {
    namespace probe = test::crashreportingprobe;
    for (const auto& [mode, signal] : {std::pair{"segv", SIGSEGV}, std::pair{"throw", SIGABRT}}) {
        SCOPED_TRACE(mode);
        const test::CommandResult ended =
            test::runProgram({test::probePath("crashreporting_probe").string(), mode, reports().string(), dsn()});
        ASSERT_EQ(ended.exitCode, 128 + signal) << ended.err;
    }
    auto nextStart = startedClient();
    flush(*nextStart);

    auto events = receivedEvents();
    ASSERT_EQ(events.size(), 2u);
    const auto first = [](const JSONValue& event, const char* list) { return *event.valueAtDottedPath(list)->element(0); };
    std::sort(events.begin(), events.end(), [&](const JSONValue& a, const JSONValue& b) {
        return text(first(a, "exception.values"), "type") < text(first(b, "exception.values"), "type");
    });
    EXPECT_EQ(text(first(events[0], "exception.values"), "type"), R"("SIGSEGV")");
    EXPECT_EQ(text(first(events[1], "exception.values"), "type"), R"("std::runtime_error")");
    // The exception's text went through the hook, not around it.
    EXPECT_EQ(text(first(events[1], "exception.values"), "value"), R"("saving the key [redacted] failed")");
    EXPECT_EQ(text(first(events[1], "breadcrumbs.values"), "message"), R"("launch")");
    for (const JSONValue& event : events) {
        EXPECT_EQ(text(event, "level"), R"("fatal")");
        EXPECT_EQ(text(event, "tags.app_version"), "\"" + std::string(probe::appVersion) + "\"");
        EXPECT_EQ(event.serialized().find(probe::plantedSecret), std::string::npos);
    }
}

}  // namespace
}  // namespace outlayer
