#include "OutlayerKit/net/URLComponents.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

TEST(URLComponents, SplitsURLsWithoutNormalising) {
    struct Case {
        std::string text;
        std::optional<std::string> scheme;
        std::optional<std::string> userInfo;
        std::optional<std::string> host;
        std::optional<int> port;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const std::vector<Case> cases = {
        {"https://service.example/api/v1", "https", std::nullopt, "service.example", std::nullopt, "/api/v1", std::nullopt, std::nullopt},
        {"HTTP://LOCALHOST:8080/API/V1", "HTTP", std::nullopt, "LOCALHOST", 8080, "/API/V1", std::nullopt, std::nullopt},
        {"http://127.1/api/v1", "http", std::nullopt, "127.1", std::nullopt, "/api/v1", std::nullopt, std::nullopt},
        {"http://[::1]:8080/api/v1", "http", std::nullopt, "[::1]", 8080, "/api/v1", std::nullopt, std::nullopt},
        {"https://u:p%40ss@h.example:443/x?a=1&b#frag", "https", "u:p%40ss", "h.example", 443, "/x", "a=1&b", "frag"},
        {"https://", "https", std::nullopt, "", std::nullopt, "", std::nullopt, std::nullopt},
        {"http://h:/x", "http", std::nullopt, "h", std::nullopt, "/x", std::nullopt, std::nullopt},
        {"localhost/api/v1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "localhost/api/v1", std::nullopt, std::nullopt},
        {"localhost:8080/api", "localhost", std::nullopt, std::nullopt, std::nullopt, "8080/api", std::nullopt, std::nullopt},
        {"https://h/%2E%2E/a%2Fb", "https", std::nullopt, "h", std::nullopt, "/%2E%2E/a%2Fb", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parts = URLComponents::parse(c.text);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->scheme, c.scheme);
        EXPECT_EQ(parts->userInfo, c.userInfo);
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->path, c.path);
        EXPECT_EQ(parts->query, c.query);
        EXPECT_EQ(parts->fragment, c.fragment);
        EXPECT_EQ(parts->string(), c.text == "http://h:/x" ? "http://h/x" : c.text);
    }
}

TEST(URLComponents, RefusesTextThatIsNoURL) {
    for (const char* text : {"https://exa mple.com/", "https://host/path with space", " https://h/", "https://h/\n",
                             "https://h/caf\xC3\xA9", "https://h/%zz", "https://h/%4", "https://a@b@c/",
                             "https://h:99999/", "https://h:80a/", "https://[::1/", "https://[::1]x/",
                             "https://[example]/", "1http://h/", "https://h\\@evil/", "https://h/{x}",
                             "https://h/x?q=<1>", "https://h/x#a#b", "ht tp://h/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(URLComponents::parse(text).has_value());
    }
}

TEST(URLComponents, QueryItemsAreEscapedAndReplaceTheQuery) {
    auto parts = *URLComponents::parse("http://h/p?old=1");
    parts.setQueryItems({});
    EXPECT_EQ(parts.string(), "http://h/p?old=1");
    parts.setQueryItems({{"provider", "open-ai_1.x:y~"}, {"instance_key", ""}, {"flag", std::nullopt}});
    EXPECT_EQ(parts.string(), "http://h/p?provider=open-ai_1.x:y~&instance_key=&flag");
    parts.setQueryItems({{"p", "a&b=c d+e/é#"}});
    EXPECT_EQ(parts.string(), "http://h/p?p=a%26b%3Dc%20d%2Be%2F%C3%A9%23");
}

TEST(URLComponents, PathSegmentsFromElsewhereStayOneSegment) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"run_01HXYZ-42.a~b", "run_01HXYZ-42.a~b"},
        {"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
         "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
        {"a/b", "a%2Fb"},
        {"x?y#z", "x%3Fy%23z"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "..."},
        {"@evil.example", "%40evil.example"},
        {"%2F", "%252F"},
        {"sp ace", "sp%20ace"},
    };
    for (const auto& [raw, encoded] : cases) {
        EXPECT_EQ(percentEncodePathSegment(raw), encoded) << raw;
    }
}

TEST(URLComponents, OriginComparesSchemeHostAndEffectivePort) {
    const auto same = [](const char* a, const char* b) {
        return URLComponents::parse(a)->hasSameOrigin(*URLComponents::parse(b));
    };
    EXPECT_TRUE(same("https://Host.example/a", "HTTPS://host.example:443/b?c"));
    EXPECT_TRUE(same("http://h/a", "http://h:80/"));
    EXPECT_FALSE(same("https://h/a", "http://h/a"));
    EXPECT_FALSE(same("http://h:8080/a", "http://h/a"));
    EXPECT_FALSE(same("http://h/a", "http://h.evil/a"));
    EXPECT_FALSE(same("http://h/a", "/relative"));
}

// Every request carrying the bearer key is built through this join.
TEST(URLComponents, AJoinedPathNeverLeavesTheBasesOrigin) {
    struct Case {
        const char* base;
        const char* path;
        std::optional<std::string> joined;
    };
    const Case cases[] = {
        {"https://h.example/api/v1", "/me", "https://h.example/api/v1/me"},
        {"http://127.0.0.1:8080/api/v1", "/fetch-runs/r%2F1/finalize", "http://127.0.0.1:8080/api/v1/fetch-runs/r%2F1/finalize"},
        {"https://h.example", "@evil.example/x", std::nullopt},
        {"https://h.example", ".evil.example/x", std::nullopt},
        {"https://h.example", ":8443/x", std::nullopt},
        {"https://h.example:443", "/x", "https://h.example:443/x"},
        {"h.example/api", "/x", std::nullopt},
        {"https://", "/x", std::nullopt},
        {"not a url", "/x", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<URLComponents> joined = URLComponents::joinedUnderBase(c.base, c.path);
        EXPECT_EQ(joined ? std::optional<std::string>(joined->string()) : std::nullopt, c.joined) << c.base << " + " << c.path;
    }
}

TEST(URLComponents, RedactedTextDropsUserInformationQueryAndFragment) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://user:secret@host.example:8443/api/v1", "https://host.example:8443/api/v1"},
        {"https://user:secret@host.example", "https://host.example"},
        {"https://host.example/api/v1?token=abc#x", "https://host.example/api/v1"},
        {"https://us er:sec ret@host/api", "https://host/api"},
        {"https://host/path@with-at", "https://host/path@with-at"},
        {"not a url", "not a url"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(redactedURLText(text), expected) << text;
    }
}

}  // namespace
}  // namespace outlayer
