// Starting the crash-report client from the build's key, error events for classified failures, the
// base-URL scope tags, and the three hooks that scrub what leaves for the service.
#include "FakeCrashReportClient.h"
#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/diagnostics/CrashReportScrubbing.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"

#include <gtest/gtest.h>

#include <chrono>

namespace outlayer {
namespace {

using test::FakeCrashReportClient;

constexpr const char* placeholder = "[redacted]";
constexpr const char* dsn = "https://0123456789abcdef0123456789abcdef@reports.example.com/42";

InfoPlist infoWith(std::optional<std::string> key, bool withVersions = true) {
    InfoPlist::Entries entries{{"CFBundleIdentifier", "ol.outlayer.menubar"}};
    if (withVersions) {
        entries.emplace("CFBundleShortVersionString", "1.4.0");
        entries.emplace("CFBundleVersion", "312");
    }
    if (key) {
        entries.emplace(std::string(InfoPlist::crashReportKeyEntry), *key);
    }
    return InfoPlist(entries);
}

ErrorClassification transientKeychain() {
    return ErrorClassification("KeychainError", "keychain_unreadable", DiagnosticLevel::warning, Suppression::transient,
                               {{FingerprintTag::status, "-25308"}});
}

TEST(StartCrashReporting, AMissingOrBlankKeyStartsNothingAndReportsStillAnswerWithTheCategory) {
    const std::optional<std::string> keys[] = {std::nullopt, "", " \n\t\r\n "};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.value_or("<missing>"));
        FakeCrashReportClient client;
        startCrashReporting(infoWith(key));
        EXPECT_EQ(client.startCalls, 0);
        EXPECT_TRUE(client.scope.tags().empty());
        EXPECT_EQ(captureOperationError(transientKeychain().escalated(), "refreshNow"), "keychain_unreadable");
    }
}

TEST(StartCrashReporting, StartsOnceWithTheTrimmedKeyTheFixedOptionsAndTheScrubbingHooks) {
    FakeCrashReportClient client;
    startCrashReporting(infoWith("  " + std::string(dsn) + " \n"));

    ASSERT_EQ(client.startCalls, 1);
    const CrashReportOptions& options = *client.startedWith;
    EXPECT_EQ(options.dsn, dsn);
    EXPECT_EQ(options.environment, "production");
    EXPECT_FALSE(options.debug);
    EXPECT_EQ(options.maxBreadcrumbs, 50u);
    for (const bool off : {options.sendDefaultPII, options.automaticInstrumentation, options.networkBreadcrumbs,
                           options.networkRequestTracking, options.captureFailedRequests, options.performanceTracing,
                           options.automaticBreadcrumbs, options.appHangTracking, options.allowLoopbackHTTP}) {
        EXPECT_FALSE(off);
    }
    EXPECT_TRUE(options.crashHandler);
    EXPECT_TRUE(options.uncaughtExceptions);
    EXPECT_TRUE(options.attachStackTraces);
    EXPECT_TRUE(options.structuredLogs);

    // The hooks are the scrubbing functions themselves: a planted key goes in each.
    CrashReportEvent event;
    event.message = "key sk-live-4f9a2b7c1d8e3f60a5b4";
    event.user = CrashReportValue::Map{{"id", "42"}};
    EXPECT_EQ(options.beforeSend(event), scrubEvent(event));
    CrashReportBreadcrumb breadcrumb;
    breadcrumb.category = "http";
    EXPECT_EQ(options.beforeBreadcrumb(breadcrumb), std::nullopt);
    const CrashReportLogRecord record{CrashReportLevel::info, "key sk-live-4f9a2b7c1d8e3f60a5b4", {{"user.id", "7"}}, {}};
    EXPECT_EQ(options.beforeSendLog(record), scrubLogRecord(record));
    EXPECT_EQ(options.beforeSendLog(record).body, std::string("key ") + placeholder);
}

TEST(StartCrashReporting, SetsTheAppVersionAsTagAndAttributeWithQuestionMarksForMissingParts) {
    for (const auto& [withVersions, version] : {std::pair{true, "1.4.0 (312)"}, std::pair{false, "? (?)"}}) {
        SCOPED_TRACE(version);
        FakeCrashReportClient client;
        startCrashReporting(infoWith(dsn, withVersions));
        EXPECT_EQ(client.scope.tags(), (std::map<std::string, std::string>{{"app_version", version}}));
        EXPECT_EQ(client.scope.attributes(), (CrashReportAttributes{{"app_version", version}}));
    }
}

TEST(CaptureOperationError, SendsOnlyReportableClassificationsAndAlwaysReturnsTheCategory) {
    FakeCrashReportClient client;
    const ErrorClassification transient = transientKeychain();
    EXPECT_EQ(captureOperationError(transient, "refreshNow"), "keychain_unreadable");
    EXPECT_TRUE(client.events.empty());

    EXPECT_EQ(captureOperationError(transient.escalated(3), "refreshNow"), "keychain_unreadable");
    ASSERT_EQ(client.events.size(), 1u);
    const CrashReportEvent& event = client.events[0];
    EXPECT_EQ(event.level, CrashReportLevel::error);
    EXPECT_EQ(event.message, "KeychainError");
    EXPECT_EQ(event.tags, (std::map<std::string, std::string>{{"operation", "refreshNow"},
                                                              {"error_category", "keychain_unreadable"},
                                                              {"status", "-25308"},
                                                              {"consecutive_failures", "3"}}));
    EXPECT_EQ(event.fingerprint, (std::vector<std::string>{"KeychainError", "refreshNow", "-25308"}));
}

TEST(CaptureOperationError, EventsCarryTheClassificationsLevelTagsAndFingerprint) {
    const ErrorClassification failedRunCreation =
        ErrorClassifier::classify(RefreshFatalError::apiError(
            FailureCause<APIError>::domain(APIError::status("POST", "/api/v1/fetch-runs", 500)), RefreshStep::createRun));
    ErrorClassification cancelled("CancellationError", "cancelled", DiagnosticLevel::warning, Suppression::none);
    ErrorClassification informational("Probe", "probe", DiagnosticLevel::info, Suppression::none, {},
                                      {{"operation", "fromTheDetailTags"}, {"error_category", "overridden"}});
    struct Case {
        ErrorClassification classification;
        const char* operation;
        CrashReportLevel level;
        std::map<std::string, std::string> tags;
        std::vector<std::string> fingerprint;
    };
    const Case cases[] = {
        {failedRunCreation, "refreshNow", CrashReportLevel::error,
         {{"operation", "refreshNow"}, {"error_category", "http_status"}, {"status", "500"}, {"method", "POST"},
          {"refresh_step", "createRun"}, {"path", "/api/v1/fetch-runs"}},
         {"APIError.status", "refreshNow", "POST", "createRun", "500"}},
        {cancelled, "saveAPIKey", CrashReportLevel::warning,
         {{"operation", "saveAPIKey"}, {"error_category", "cancelled"}}, {"CancellationError", "saveAPIKey"}},
        // The classification's own tags win over the two the capture sets.
        {informational, "displaySync", CrashReportLevel::info,
         {{"operation", "fromTheDetailTags"}, {"error_category", "overridden"}}, {"Probe", "displaySync"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classification.label());
        FakeCrashReportClient client;
        EXPECT_EQ(captureOperationError(c.classification, c.operation), c.classification.category());
        ASSERT_EQ(client.events.size(), 1u);
        const CrashReportEvent& event = client.events[0];
        EXPECT_EQ(event.level, c.level);
        EXPECT_EQ(event.message, c.classification.label());
        EXPECT_EQ(event.tags, c.tags);
        EXPECT_EQ(event.fingerprint, c.fingerprint);
    }
}

TEST(SetBaseURLTags, HostWithPortAndWhetherTheTrimmedURLIsTheDefault) {
    const std::string defaultURL = "https://api.example.com/api/v1";
    struct Case {
        std::string baseURL;
        const char* host;
        const char* isDefault;
    };
    const Case cases[] = {
        {defaultURL, "api.example.com", "true"},
        {defaultURL + " ", "api.example.com", "true"},
        {"\n " + defaultURL + "\t", "api.example.com", "true"},
        {defaultURL + "/", "api.example.com", "false"},
        {"https://API.example.com/api/v1", "API.example.com", "false"},
        {"http://127.0.0.1:8080/api/v1", "127.0.0.1:8080", "false"},
        {"https://user:hunter2@api.example.com:8443/api/v1", "api.example.com:8443", "false"},
        {"not a url", "unparseable", "false"},
        {"", "unparseable", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseURL);
        CrashReportScope scope;
        setBaseURLTags(scope, c.baseURL, defaultURL);
        EXPECT_EQ(scope.tags(), (std::map<std::string, std::string>{{"base_url_host", c.host},
                                                                    {"base_url_is_default", c.isDefault}}));
        EXPECT_EQ(scope.attributes(),
                  (CrashReportAttributes{{"base_url_host", c.host}, {"base_url_is_default", c.isDefault}}));
    }
}

CrashReportBreadcrumb breadcrumb(std::optional<std::string> category, std::optional<std::string> type,
                                 std::optional<std::string> message, std::optional<CrashReportValue::Map> data = {}) {
    CrashReportBreadcrumb crumb;
    crumb.category = category.value_or("");
    crumb.type = std::move(type);
    crumb.message = std::move(message);
    crumb.data = std::move(data);
    return crumb;
}

TEST(ScrubEvent, ScrubsEveryTextKeepsTheEventAndRemovesUserAndRequest) {
    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    CrashReportEvent event;
    event.eventID = "0123456789abcdef0123456789abcdef";
    event.level = CrashReportLevel::error;
    event.fingerprint = {"APIError.status", "refreshNow", "Bearer abc123"};
    event.message = "GET https://user:pw@api.example.com/api/v1/me?key=1 failed";
    event.exceptions = {{"std::runtime_error", "token sk-live-4f9a2b7c1d8e3f60a5b4 refused", std::nullopt, true, {}, {}},
                        {"std::logic_error", std::nullopt, std::nullopt, true, {}, {}}};
    event.tags = {{"X-API-Key", "anything"}, {"path", "/api/v1/me?api_key=1"}, {"operation", "refreshNow"}};
    event.extra = {{"vaultPassword", "hunter2"},
                   {"nested", CrashReportValue::Map{{"authorization", "Basic xyz"}, {"count", 3}}},
                   {"when", date},
                   {"ratio", 0.5},
                   {"flag", true},
                   {"described", CrashReportValue::Other{"object at https://h.example/p?q=1"}}};
    event.breadcrumbs = {breadcrumb("ui.click", "default", "clicked Bearer abc123"),
                         breadcrumb("HTTP", std::nullopt, "GET https://api.example.com/"),
                         breadcrumb("navigation", std::nullopt, std::nullopt, CrashReportValue::Map{{"to", "settings"}}),
                         breadcrumb("", "xhr", "POST")};
    event.contexts = {{"app", {{"secret_note", "x"}, {"build", "312"}}}};
    event.user = CrashReportValue::Map{{"email", "someone@example.com"}};
    event.request = CrashReportValue::Map{{"url", "https://api.example.com/"}};

    const CrashReportEvent scrubbed = scrubEvent(event);

    CrashReportEvent expected = event;
    expected.fingerprint = {"APIError.status", "refreshNow", "Bearer [redacted]"};
    expected.message = "GET https://api.example.com/api/v1/me failed";
    expected.exceptions[0].value = "token [redacted] refused";
    expected.tags = {{"X-API-Key", placeholder}, {"path", "/api/v1/me?api_key=1"}, {"operation", "refreshNow"}};
    expected.extra = {{"vaultPassword", placeholder},
                      {"nested", CrashReportValue::Map{{"authorization", placeholder}, {"count", 3}}},
                      {"when", date},
                      {"ratio", 0.5},
                      {"flag", true},
                      {"described", "object at https://h.example/p"}};
    expected.breadcrumbs = {breadcrumb("ui.click", "default", "clicked Bearer [redacted]"),
                            breadcrumb("navigation", std::nullopt, std::nullopt, CrashReportValue::Map{{"to", "settings"}})};
    expected.contexts = {{"app", {{"secret_note", placeholder}, {"build", "312"}}}};
    expected.user.reset();
    expected.request.reset();
    EXPECT_EQ(scrubbed, expected);

    // What is absent stays absent.
    EXPECT_EQ(scrubEvent(CrashReportEvent{}), CrashReportEvent{});
}

TEST(ScrubBreadcrumb, DropsNetworkBreadcrumbsAndScrubsTheMessageAndData) {
    struct Case {
        CrashReportBreadcrumb in;
        std::optional<CrashReportBreadcrumb> out;
    };
    const Case cases[] = {
        {breadcrumb("HTTP", std::nullopt, "GET /"), std::nullopt},
        {breadcrumb(std::nullopt, "xhr", "POST /"), std::nullopt},
        {breadcrumb("lifecycle", "fetch", "launch"), std::nullopt},
        {breadcrumb("ui.click", "default", "launch"), breadcrumb("ui.click", "default", "launch")},
        {breadcrumb("navigation", std::nullopt, "to https://x.example/a#frag"),
         breadcrumb("navigation", std::nullopt, "to https://x.example/a")},
        // A list under a secret-sounding key keeps its length, every element replaced.
        {breadcrumb("refresh", std::nullopt, std::nullopt,
                    CrashReportValue::Map{{"access_tokens", CrashReportValue::List{"a", "b", 3}},
                                          {"hosts", CrashReportValue::List{"https://u:p@h.example/x?y", "plain"}}}),
         breadcrumb("refresh", std::nullopt, std::nullopt,
                    CrashReportValue::Map{{"access_tokens", CrashReportValue::List{placeholder, placeholder, 3}},
                                          {"hosts", CrashReportValue::List{"https://h.example/x", "plain"}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.category + " " + c.in.type.value_or("-"));
        EXPECT_EQ(scrubBreadcrumb(c.in), c.out);
    }
}

TEST(ScrubLogRecord, DropsUserAttributesKeepsNumbersAndScrubsBodyTextsAndLists) {
    const std::string opaque(40, 'q');
    CrashReportLogRecord record;
    record.level = CrashReportLevel::warning;
    record.body = "refresh failed for Bearer abc123";
    record.attributes = {{"user.id", "42"},
                         {"USER", "someone"},
                         {"user.age", 7},
                         {"username", "someone " + opaque},
                         {"count", 3},
                         {"ratio", 0.25},
                         {"locked", false},
                         {"note", "word " + opaque + " end"},
                         {"api_key", "short"},
                         {"auth_tokens", CrashReportAttribute::TextList{"t1", "t2"}},
                         {"urls", CrashReportAttribute::TextList{"https://h.example/p?q=1", "x"}}};

    CrashReportLogRecord expected = record;
    expected.body = "refresh failed for Bearer [redacted]";
    expected.attributes = {{"username", "someone [redacted]"},
                           {"count", 3},
                           {"ratio", 0.25},
                           {"locked", false},
                           {"note", "word [redacted] end"},
                           {"api_key", placeholder},
                           {"auth_tokens", CrashReportAttribute::TextList{placeholder, placeholder}},
                           {"urls", CrashReportAttribute::TextList{"https://h.example/p", "x"}}};
    EXPECT_EQ(scrubLogRecord(record), expected);
}

}  // namespace
}  // namespace outlayer
