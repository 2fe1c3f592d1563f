#include "OutlayerTelemetryCore/SecretRedactor.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {
namespace {

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

void expectScrubs(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecretRedactor::scrubText(c.input), c.expected);
    }
}

TEST(SecretRedactor, URLsLoseCredentialsQueryAndFragmentOrGoWholeToTheBroker) {
    expectScrubs({
        {"credentials, query, fragment and a closing full stop",
         "see https://alice:hunter2@api.example.com/v1/me?key=abc#frag.", "see https://api.example.com/v1/me."},
        {"@ only in the path stays", "at https://example.com/users/@me/feed?x=1", "at https://example.com/users/@me/feed"},
        {"@ in the authority without a path", "http://bob@example.com", "http://example.com"},
        {"fragment before the query", "http://h/p#a?b=c", "http://h/p"},
        {"broker path, any host", "POST https://api.example.com/broker/v1/forward?sig=1 failed", "POST [redacted] failed"},
        {"forward in any letter case", "GET http://localhost:8080/api/v1/FORWARD/x", "GET [redacted]"},
        {"forward as part of a longer word", "http://h/forwarding", "[redacted]"},
        {"one suffix character only", "(see http://h/p?q=1);", "(see http://h/p;"},
        {"closing bracket and comma", "[http://h/a?x], http://h/b#y,", "[http://h/a, http://h/b,"},
        {"a URL ends at white space, quote or angle bracket",
         "\"http://u:p@h/a?1\" <http://h/b?2> 'http://h/c#3'", "\"http://h/a\" <http://h/b> 'http://h/c'"},
        {"scheme with digits, plus, dot and dash", "git+ssh.v2-x://me@host/repo?t=1", "git+ssh.v2-x://host/repo"},
        {"scheme must start a word with a letter", "xhttp://h/p?q=1 and 9http://h/p?q=1", "xhttp://h/p and 9http://h/p?q=1"},
        {"no scheme, no URL", "://h/p?q=1 and www.example.com/p?q=1", "://h/p?q=1 and www.example.com/p?q=1"},
        {"several URLs, text between unchanged",
         "a http://x/y?1 b https://h/broker/v1/f c ftp://u@f/z#d e", "a http://x/y b [redacted] c ftp://f/z e"},
        {"a scheme-like word without :// is untouched", "a.b.c-d+e: done", "a.b.c-d+e: done"},
        {"the kept URL is inserted literally", "http://h/$0/\\1?x=1", "http://h/$0/\\1"},
        {"non-ASCII text around a URL", "échec: https://h/p?q=ü — ok", "échec: https://h/p — ok"},
    });
}

TEST(SecretRedactor, TokenRulesAndTheirBoundaries) {
    const std::string word29(29, 'x');
    const std::string word30(30, 'x');
    expectScrubs({
        {"bearer in any case, up to white space", "Authorization: bEaReR abc.def xyz", "Authorization: Bearer [redacted] xyz"},
        {"bearer credential ends at a quote", "{\"h\":\"Bearer tok'en\"}", "{\"h\":\"Bearer [redacted]'en\"}"},
        {"bearer needs white space and a credential", "Bearer\"x\" and Bearer", "Bearer\"x\" and Bearer"},
        {"bearer inside a word", "xbearer\tq1", "xBearer [redacted]"},
        {"three dotted segments of eight", "jwt aaaaaaaa.bbbbbbbb.cccccccc end", "jwt [redacted] end"},
        {"five segments", "aaaaaaaa.bbbbbbbb.cccccccc.dddddddd.eeeeeeee", "[redacted]"},
        {"two segments stay", "aaaaaaaa.bbbbbbbb", "aaaaaaaa.bbbbbbbb"},
        {"a short middle segment breaks the chain", "aaaaaaaa.bbbbbbb.cccccccc", "aaaaaaaa.bbbbbbb.cccccccc"},
        {"a chain may start inside a longer text", "x:aaaaaaaa.bbbbbbbb.cccccccc.d", "x:[redacted].d"},
        {"29 word characters survive", word29, word29},
        {"30 are replaced", word30, "[redacted]"},
        {"30 with dash and underscore", "ab-cd_" + std::string(24, '9') + "!", "[redacted]!"},
        {"sk- with eleven survives", "key sk-abcdefghijk.", "key sk-abcdefghijk."},
        {"sk- with twelve is replaced", "key sk-abcdefghijkl.", "key [redacted]."},
        {"ol_ service key", "ol_live_0123456789ab", "[redacted]"},
        {"prefix must start a word", "ask-abcdefghijklmn", "ask-abcdefghijklmn"},
        {"prefix is case-sensitive", "SK-abcdefghijklmn", "SK-abcdefghijklmn"},
        {"two-part token with a 30-character word", "aaaaaaaa." + word30, "aaaaaaaa.[redacted]"},
        {"nothing to do", "Refresh failed: 502 on GET /summary", "Refresh failed: 502 on GET /summary"},
        {"empty", "", ""},
    });
}

// The rules run in order, each on the output of the one before.
TEST(SecretRedactor, RulesApplyInOrder) {
    expectScrubs({
        {"a sanitized URL still loses a long path word",
         "https://h/files/" + std::string(32, 'k') + "?x=1", "https://h/files/[redacted]"},
        {"a bearer credential that is a JWT", "Bearer aaaaaaaa.bbbbbbbb.cccccccc", "Bearer [redacted]"},
        {"a key inside a URL path", "http://h/keys/sk_live_abcdefghijkl/x", "http://h/keys/[redacted]/x"},
    });
}

TEST(SecretRedactor, SanitizeURL) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"https://u:p@h:8443/a/b?c=d#e", "https://h:8443/a/b"},
        {"https://h/a@b/c", "https://h/a@b/c"},
        {"https://u@h/a@b", "https://h/a@b"},
        {"https://u@h", "https://h"},
        {"no scheme here?x=1", "no scheme here?x=1"},
        {"no scheme.", "no scheme."},
        {"https://h/p.", "https://h/p."},
        {"https://h/p..", "https://h/p.."},
        {"https://h/p?q=1.", "https://h/p."},
        {"https://h/p#x]", "https://h/p]"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecretRedactor::sanitizeURL(c.input), c.expected) << c.input;
    }
}

TEST(SecretRedactor, AttributesBySensitiveKey) {
    const struct {
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"api_key", "short", "[redacted]"},
        {"API_KEY", "short", "[redacted]"},
        {"x-api-key", "v", "[redacted]"},
        {"vaultPassword", "v", "[redacted]"},
        {"Authorization", "v", "[redacted]"},
        {"refresh_token", "v", "[redacted]"},
        {"client_secret", "v", "[redacted]"},
        {"cek", "v", "[redacted]"},
        {"jwe_header", "v", "[redacted]"},
        {"report.dsn", "v", "[redacted]"},
        {"X-Bearer", "v", "[redacted]"},
        {"APIKEY", "v", "[redacted]"},
        {"TOKEN", "v", "[redacted]"},
        {"username", "alice", "alice"},
        {"operation", "refreshNow", "refreshNow"},
        {"url", "https://u:p@h/p?k=v", "https://h/p"},
        {"message", "Bearer abc", "Bearer [redacted]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecretRedactor::scrubAttribute(c.key, c.value), c.expected) << c.key;
    }
}

TEST(SecretRedactor, ScrubbedLogDropsUserAttributesAndScrubsTheRest) {
    const std::map<std::string, std::string> attributes = {
        {"user", "alice@example.com"},
        {"User.Email", "alice@example.com"},
        {"USER.id", "42"},
        {"username", "alice sk-abcdefghijklmnop"},
        {"users", "3"},
        {"Api-Key", "short"},
        {"endpoint", "https://h/p?token=1"},
    };
    const SecretRedactor::ScrubbedLog log =
        SecretRedactor::scrubbedLog("sync failed for Bearer xyz at https://u:p@h/a?b", attributes);
    EXPECT_EQ(log, (SecretRedactor::ScrubbedLog{
                       "sync failed for Bearer [redacted] at https://h/a",
                       {{"username", "alice [redacted]"}, {"users", "3"}, {"Api-Key", "[redacted]"}, {"endpoint", "https://h/p"}},
                   }));
}

TEST(SecretRedactor, UserAttributeAndNetworkBreadcrumb) {
    for (const char* key : {"user", "USER", "User.email", "user.", "user.id"}) {
        EXPECT_TRUE(SecretRedactor::isUserAttribute(key)) << key;
    }
    for (const char* key : {"username", "users", "the.user", "user_id", ""}) {
        EXPECT_FALSE(SecretRedactor::isUserAttribute(key)) << key;
    }

    using Opt = std::optional<std::string_view>;
    const struct {
        Opt category;
        Opt type;
        bool expected;
    } breadcrumbs[] = {
        {"HTTP", std::nullopt, true},
        {std::nullopt, "xhr", true},
        {"ui.click", "default", false},
        {"navigation", std::nullopt, false},
        {"Network.Reachability", "info", true},
        {"app", "Fetch", true},
        {"curl", "URL", true},
        {std::nullopt, std::nullopt, false},
        {"lifecycle", "default", false},
    };
    for (const auto& b : breadcrumbs) {
        EXPECT_EQ(SecretRedactor::isNetworkBreadcrumb(b.category, b.type), b.expected)
            << b.category.value_or("(none)") << " / " << b.type.value_or("(none)");
    }
}

// Texts made to make a backtracking engine go quadratic on the rules as written. They must come back
// redacted rule by rule, not replaced whole: that shows no pass ran into its budget.
TEST(SecretRedactor, HostileTextsAreRedactedRuleByRuleNotWholesale) {
    const auto repeat = [](const std::string& unit, std::size_t bytes) {
        std::string out;
        while (out.size() < bytes) {
            out += unit;
        }
        return out;
    };
    const std::size_t size = 256 * 1024;
    const std::string schemeRun = repeat("a.", size);                   // scheme-like, never "://"
    const std::string dashedRun = repeat("a-1+", size);
    const std::string shortChains = repeat("aaaaaaaa.aaaaaaaa.b ", size);  // dotted chains one short
    const std::string bearerSpace = "Bearer" + std::string(size, ' ') + "\"";
    const std::string shortWords = repeat(std::string(29, 'q') + " ", size);
    const std::string shortKeys = repeat("sk-abcdefghijk ", size);

    EXPECT_EQ(SecretRedactor::scrubText(schemeRun), schemeRun);
    EXPECT_EQ(SecretRedactor::scrubText(dashedRun), dashedRun);
    EXPECT_EQ(SecretRedactor::scrubText(shortChains), shortChains);
    EXPECT_EQ(SecretRedactor::scrubText(bearerSpace), bearerSpace);
    EXPECT_EQ(SecretRedactor::scrubText(shortWords), shortWords);
    EXPECT_EQ(SecretRedactor::scrubText(shortKeys), shortKeys);

    // Long runs that do match are replaced as one match each.
    EXPECT_EQ(SecretRedactor::scrubText("x " + std::string(size, 'w') + " y"), "x [redacted] y");
    EXPECT_EQ(SecretRedactor::scrubText(repeat("aaaaaaaa.", size) + "aaaaaaaa"), "[redacted]");
    EXPECT_EQ(SecretRedactor::scrubText("go http://h/" + repeat("p/", size) + "?q=1 now"),
              "go http://h/" + repeat("p/", size) + " now");
    std::string manyURLs, manyKept;
    for (std::size_t i = 0; i < size / 16; ++i) {
        manyURLs += "http://h/x?k=v ";
        manyKept += "http://h/x ";
    }
    EXPECT_EQ(SecretRedactor::scrubText(manyURLs), manyKept);
}

// A pass that cannot finish within its budget never lets the text through, not even the parts it
// had already handled: the whole text is replaced.
TEST(SecretRedactor, APassOutOfBudgetReplacesTheWholeText) {
    std::string chain = "aaaaaaaa";
    for (int i = 0; i < 50000; ++i) {
        chain += ".bbbbbbbb";  // each link costs the engine a step it may have to go back to
    }
    const std::string text = "ok https://h/p?key=1 " + chain + " sk-abcdefghijklmnop end";
    detail::setRedactorPassBudgetForTesting(1);
    const std::string starved = SecretRedactor::scrubText(text);
    detail::setRedactorPassBudgetForTesting(0);
    EXPECT_EQ(starved, SecretRedactor::placeholder);
    EXPECT_EQ(SecretRedactor::scrubText(text), "ok https://h/p [redacted] [redacted] end");
}

}  // namespace
}  // namespace outlayer
