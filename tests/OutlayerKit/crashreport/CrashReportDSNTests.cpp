#include "OutlayerKit/crashreport/CrashReportDSN.h"

#include <gtest/gtest.h>

#include <sstream>

namespace outlayer {
namespace {

struct Accepted {
    const char* text;
    bool allowLoopbackHTTP;
    const char* envelopeURL;
    const char* dsnText;
};

TEST(CrashReportDSN, ReadsTheKeyHostPathAndProject) {
    const Accepted cases[] = {
        {"https://abc123@o1.ingest.example.com/42", false, "https://o1.ingest.example.com/api/42/envelope/",
         "https://abc123@o1.ingest.example.com/42"},
        {"https://abc123@reports.example.com:8443/relay/v2/7", false,
         "https://reports.example.com:8443/relay/v2/api/7/envelope/", "https://abc123@reports.example.com:8443/relay/v2/7"},
        // The old form's secret is accepted and never used.
        {"https://abc123:s3cr3t@example.com/42", false, "https://example.com/api/42/envelope/",
         "https://abc123@example.com/42"},
        {"HTTPS://abc123@example.com/42", false, "https://example.com/api/42/envelope/", "https://abc123@example.com/42"},
        {"http://abc123@127.0.0.1:5000/42", true, "http://127.0.0.1:5000/api/42/envelope/",
         "http://abc123@127.0.0.1:5000/42"},
        {"http://abc123@localhost/42", true, "http://localhost/api/42/envelope/", "http://abc123@localhost/42"},
        {"http://abc123@[::1]:9/42", true, "http://[::1]:9/api/42/envelope/", "http://abc123@[::1]:9/42"},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.text);
        const auto dsn = CrashReportDSN::parse(c.text, c.allowLoopbackHTTP);
        ASSERT_TRUE(dsn.has_value());
        EXPECT_EQ(dsn->publicKey(), "abc123");
        EXPECT_EQ(dsn->envelopeURL(), c.envelopeURL);
        EXPECT_EQ(dsn->text(), c.dsnText);
    }
}

TEST(CrashReportDSN, RefusesWhatIsNotAnHTTPSDSN) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"abc123", false},
        {"https://example.com/42", false},            // no key
        {"https://@example.com/42", false},           // empty key
        {"https://ab c@example.com/42", false},       // key outside the alphabet
        {"https://ab,c@example.com/42", false},       // would break the auth header
        {"https://abc@example.com", false},           // no project
        {"https://abc@example.com/", false},          // empty project
        {"https://abc@example.com/42/", false},       // empty project after a slash
        {"https://abc@example.com/a//42", false},     // empty path segment
        {"https://abc@example.com/../42", false},     // dot segment
        {"https://abc@example.com/%2e%2e/42", false}, // escaped segment
        {"https://abc@example.com/42?x=1", false},
        {"https://abc@example.com/42#x", false},
        {"https://abc@ex%41mple.com/42", false},
        {"ftp://abc@example.com/42", false},
        {"http://abc@example.com/42", false},          // plain http elsewhere than here
        {"http://abc@example.com/42", true},           // ... even when loopback http is allowed
        {"http://abc@127.0.0.1/42", false},            // loopback http only when allowed
        {"http://abc@128.0.0.1/42", true},
        {"http://abc@127.0.0.1.example.com/42", true},
    };
    for (const auto& [text, allowLoopbackHTTP] : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CrashReportDSN::parse(text, allowLoopbackHTTP).has_value());
    }
}

TEST(CrashReportDSN, AuthHeaderNamesVersionKeyAndClient) {
    const auto dsn = CrashReportDSN::parse("https://abc123@example.com/42");
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->authHeader("outlayer.crashreport/1.0.0"),
              "Sentry sentry_version=7, sentry_key=abc123, sentry_client=outlayer.crashreport/1.0.0");
}

TEST(CrashReportDSN, PrintsWithoutTheKey) {
    const auto dsn = CrashReportDSN::parse("https://abc123@example.com/42");
    ASSERT_TRUE(dsn);
    const std::string printed = ::testing::PrintToString(*dsn);
    EXPECT_EQ(printed.find("abc123"), std::string::npos) << printed;
    EXPECT_NE(printed.find("example.com"), std::string::npos) << printed;
}

}  // namespace
}  // namespace outlayer
