#include "OutlayerKit/programs/RequestBuilding.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace outlayer {
namespace {

using ProgramInterpreter::buildConcreteRequest;
using ProgramInterpreter::formEncode;
using ProgramInterpreter::isSafeValue;
using ProgramInterpreter::substitutePath;
using ProgramInterpreter::substituteQueryValue;

// The one guard that keeps provider data from steering a request's path.
TEST(RequestBuilding, PathPlaceholdersTakeOnlySafeValues) {
    struct Case {
        std::string value;
        std::optional<std::string> path;  // none: refused
    };
    const Case cases[] = {
        {"a.b", "/reports/a.b/usage"},
        {"AZaz09._-", "/reports/AZaz09._-/usage"},
        {"", "/reports//usage"},
        {"a/b", std::nullopt},
        {"/", std::nullopt},
        {"..", std::nullopt},
        {"a..b", std::nullopt},
        {"...", std::nullopt},
        {"%2F", std::nullopt},
        {"a%2e%2e", std::nullopt},
        {"a\n", std::nullopt},
        {"a\r\n", std::nullopt},
        {"\na", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"a b", std::nullopt},
        {"a?b=c", std::nullopt},
        {"a#b", std::nullopt},
        {"a\\b", std::nullopt},
        {"\xC3\xA9t\xC3\xA9", std::nullopt},   // été
        {"\xEF\xBC\x8F", std::nullopt},        // fullwidth solidus
        {"\xE2\x80\xA4\xE2\x80\xA4", std::nullopt},  // one dot leaders
        {"~user", std::nullopt},
        {"{id}", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(substitutePath("/reports/{id}/usage", {{"id", c.value}}), c.path) << "value: " << c.value;
        EXPECT_EQ(isSafeValue(c.value), c.path.has_value()) << "value: " << c.value;
    }
    EXPECT_EQ(substitutePath("/reports/{id}/usage", {}), std::optional<std::string>("/reports//usage"));
    // One unsafe value refuses the whole path, wherever it stands.
    EXPECT_EQ(substitutePath("/{a}/{b}", {{"a", "x"}, {"b", "../admin"}}), std::nullopt);
    EXPECT_EQ(substitutePath("/{a}/{b}", {{"a", "x"}, {"b", "y"}}), std::optional<std::string>("/x/y"));
}

// Safe values that would still make the server resolve the path elsewhere: a filled-in segment that is
// "." or "..", alone or put together from several values.
TEST(RequestBuilding, FilledInTextNeverFormsADotSegment) {
    struct Case {
        const char* path;
        std::map<std::string, std::string> values;
        std::optional<std::string> filled;
    };
    const Case cases[] = {
        {"/reports/{id}/usage", {{"id", "."}}, std::nullopt},
        {"/reports/{id}", {{"id", "."}}, std::nullopt},
        {"/reports/{a}{b}/usage", {{"a", "."}, {"b", "."}}, std::nullopt},
        {"/reports/.{a}/usage", {{"a", ""}}, std::nullopt},
        {"/reports/.{a}/usage", {{"a", "."}}, std::nullopt},
        {"{a}/x", {{"a", "."}}, std::nullopt},
        {"/reports/{id}/usage", {{"id", ".a"}}, "/reports/.a/usage"},
        {"/reports/{id}/usage", {{"id", "a."}}, "/reports/a./usage"},
        {"/reports/{a}.{b}/usage", {{"a", "x"}, {"b", "y"}}, "/reports/x.y/usage"},
        {"/./{id}", {{"id", "7"}}, "/./7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(substitutePath(c.path, c.values), c.filled) << c.path;
    }
}

TEST(RequestBuilding, LiteralPathTextIsNeverChecked) {
    const std::map<std::string, std::string> values = {{"id", "7"}, {"x", "a/b"}};
    for (const char* path : {"/a/../b", "/a b/%2F\n", "/{}/..", "/a}b{", "", "/\xC3\xA9"}) {
        EXPECT_EQ(substitutePath(path, values), std::optional<std::string>(path)) << path;
    }
    EXPECT_EQ(substitutePath("/../{id}", values), std::optional<std::string>("/../7"));
    // List bindings are a namespace of their own and never enter a path.
    EXPECT_EQ(substitutePath("/{ids}", values), std::optional<std::string>("/"));
}

// The path follows the host directly: text filled in before its first "/" could name another host.
TEST(RequestBuilding, FilledInTextNeverLandsBeforeThePathsFirstSlash) {
    const std::map<std::string, std::string> values = {{"x", ".evil.test"}, {"user", "me"}, {"port", "8443"}};
    struct Case {
        const char* path;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"{x}/a", std::nullopt},
        {"@{user}/a", std::nullopt},
        {":{port}/a", std::nullopt},
        {"a{x}/b", std::nullopt},
        {"{x}", std::nullopt},
        {"{unbound}/a", std::nullopt},
        {"/{x}/a", "https://api.example.com/.evil.test/a"},
        {"/@{user}", "https://api.example.com/@me"},
        // Without placeholders a template is used as it stands, as before.
        {"", "https://api.example.com"},
        {":8443/a", "https://api.example.com:8443/a"},
        {"{}/a", "https://api.example.com{}/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RequestTemplate request;
        request.host = "api.example.com";
        request.path = c.path;
        const std::optional<BrokerConcreteRequest> built = buildConcreteRequest(request, values);
        ASSERT_EQ(built.has_value(), c.url.has_value());
        if (built) {
            EXPECT_EQ(built->url, *c.url);
        }
    }
}

// "{", one or more bytes other than "}", then "}": the leftmost match, no trimming, no case folding.
TEST(RequestBuilding, PlaceholdersAreMatchedFromTheLeftWithoutOverlap) {
    const std::map<std::string, std::string> values = {
        {"id", "I"}, {"{id", "J"}, {" id ", "K"}, {"ID", "L"}, {"a{b", "M"}, {"x", "X"}};
    struct Case {
        const char* text;
        const char* filled;
    };
    const Case cases[] = {
        {"{id}", "I"},
        {"{{id}", "J"},
        {"{ id }", "K"},
        {"{ID}", "L"},
        {"{a{b}", "M"},
        {"{}", "{}"},
        {"{}{id}", "{}I"},
        {"{}}{x}", "{}}X"},
        {"{id", "{id"},
        {"{id}}", "I}"},
        {"{x}{id}{x}", "XIX"},
        {"pre-{x}-mid-{id}-post", "pre-X-mid-I-post"},
        {"{unbound}", ""},
        {"{x} {nope} {x}", "X  X"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(substituteQueryValue(c.text, values), c.filled) << c.text;
    }
}

TEST(RequestBuilding, QueryValuesAreFilledWithoutTheSafetyCheck) {
    const std::map<std::string, std::string> values = {{"next", "a/../b c&d=\n"}};
    EXPECT_EQ(substituteQueryValue("{next}", values), "a/../b c&d=\n");
    EXPECT_EQ(substitutePath("/{next}", values), std::nullopt);
}

TEST(RequestBuilding, FormEncodingKeepsUnreservedBytesAndEscapesTheRest) {
    struct Case {
        std::string text;
        const char* encoded;
    };
    const Case cases[] = {
        {"a b&c", "a+b%26c"},
        {"~", "~"},
        {"*", "%2A"},
        {"/", "%2F"},
        {"{next}", "%7Bnext%7D"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"+", "%2B"},
        {"%", "%25"},
        {"=?#", "%3D%3F%23"},
        {"\xC3\xA9", "%C3%A9"},
        {"\n\t", "%0A%09"},
        {std::string("\0", 1), "%00"},
        {"\xFF", "%FF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formEncode(c.text), c.encoded) << c.text;
    }
}

TEST(RequestBuilding, ConcreteRequestFillsPathAndQueryAndKeepsTheRest) {
    RequestTemplate request;
    request.host = "api.{org}.example.com";
    request.path = "/v1/orgs/{org}/usage";
    request.method = "{method}";
    request.headers = {{"X-Org", "{org}"}, {"Accept", "application/json"}};
    request.query = {{"start", "{from}"}, {"limit", "100"}, {"cursor", "{next}"}, {"empty", ""},
                     {"{org}", "a b&c"}, {"note", "{org} & {from}"}};
    request.body = "eyJvcmciOiJ7b3JnfSJ9";
    request.purpose = "usage {org}";
    request.reqSig = "sig-{org}";
    const std::map<std::string, std::string> values = {{"org", "acme"}, {"from", "2024-01-01"}, {"method", "POST"}};

    const std::optional<BrokerConcreteRequest> built = buildConcreteRequest(request, values);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(*built, BrokerConcreteRequest("https://api.{org}.example.com/v1/orgs/acme/usage"
                                            "?start=2024-01-01&limit=100&%7Borg%7D=a+b%26c&note=acme+%26+2024-01-01",
                                            "{method}", request.headers, request.body, "usage {org}", "sig-{org}"));

    request.query = {{"cursor", "{next}"}, {"empty", ""}};
    EXPECT_EQ(buildConcreteRequest(request, values)->url, "https://api.{org}.example.com/v1/orgs/acme/usage");
    request.query.clear();
    request.body.reset();
    request.reqSig.reset();
    const std::optional<BrokerConcreteRequest> bare = buildConcreteRequest(request, values);
    EXPECT_EQ(bare->body, std::nullopt);
    EXPECT_EQ(bare->reqSig, std::nullopt);

    // A refused path refuses the request, whatever the query holds.
    request.query = {{"q", "{org}"}};
    EXPECT_EQ(buildConcreteRequest(request, {{"org", "acme/../admin"}}), std::nullopt);
    EXPECT_EQ(buildConcreteRequest(RequestTemplate{}, {}),
              BrokerConcreteRequest("https://", "GET", {}, std::nullopt, "", std::nullopt));
}

// Python's urllib.parse.quote_plus(bytes, safe="") is the reference for every byte value.
TEST(RequestBuilding, FormEncodingAgreesWithPythonsQuotePlus) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << "python3 is not installed";
    }
    std::mt19937 rng(31337);
    std::vector<std::string> texts;
    std::string allBytes;
    for (int b = 0; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    texts.push_back(allBytes);
    texts.push_back("caf\xC3\xA9 & cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\xF0\x9F\x8D\xAE");
    for (int i = 0; i < 500; ++i) {
        std::string text;
        const int length = static_cast<int>(rng() % 24);
        for (int j = 0; j < length; ++j) {
            text += static_cast<char>(rng() % 256);
        }
        texts.push_back(std::move(text));
    }
    // Texts go over as hex so that every byte survives the pipe.
    std::string input;
    for (const std::string& t : texts) {
        static constexpr char hex[] = "0123456789abcdef";
        for (const char ch : t) {
            const auto c = static_cast<unsigned char>(ch);
            input += hex[c >> 4];
            input += hex[c & 0x0F];
        }
        input += '\n';
    }
    const std::string script =
        "import sys, urllib.parse\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    print(urllib.parse.quote_plus(bytes.fromhex(line), safe=''))\n";
    const test::CommandResult result = test::runProgram({python.string(), "-c", script}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream answers(result.out);
    for (const std::string& t : texts) {
        std::string expected;
        ASSERT_TRUE(std::getline(answers, expected));
        ASSERT_EQ(formEncode(t), expected);
    }
}

}  // namespace
}  // namespace outlayer
