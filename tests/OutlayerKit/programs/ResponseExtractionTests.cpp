#include "OutlayerKit/programs/ResponseExtraction.h"
#include "OutlayerKit/text/Base64.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using ProgramInterpreter::applyExtracts;
using ProgramInterpreter::exceedsNestingDepth;
using ProgramInterpreter::isBase64Text;

std::string base64(std::string_view bytes) { return Base64::encode(bytes); }

std::string nested(int levels, std::string_view inside = "") {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(inside) +
           std::string(static_cast<std::size_t>(levels), ']');
}

const std::vector<ExtractRule> wholeDocument = {ExtractRule{"", "doc", std::nullopt}};

TEST(ResponseExtraction, Base64TextMustBePaddedStandardBase64) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},          {"e30=", true},     {"W10K", true},      {"YQ==", true},    {"+/+/", true},
        {"e30", false},      {"YQ=", false},     {"Y===", false},     {"====", false},   {"YQ=A", false},
        {"e30=e30=", false}, {"-_-_", false},    {"e3 0", false},     {"e30=\n", false}, {"e30\n", false},
        {"\xC3\xA9\x41=", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isBase64Text(c.text), c.valid) << c.text;
    }
}

TEST(ResponseExtraction, NestingDepthCountsBracketsOutsideStrings) {
    struct Case {
        std::string text;
        bool tooDeep;
    };
    const Case cases[] = {
        {nested(100), false},
        {nested(101), true},
        {std::string(101, '['), true},  // fails as soon as the depth passes the limit
        {"{\"a\":" + nested(99) + "}", false},
        {"{\"a\":" + nested(100) + "}", true},
        {nested(99, "\"[[[[[{{{{\""), false},
        {nested(99, "\"\\\"[\""), false},          // an escaped quote does not end the string
        {nested(99, "\"\\\\\",[[]]"), true},     // an escaped backslash does
        {nested(50) + nested(50) + nested(100), false},
        {"]]]]" + nested(100), false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exceedsNestingDepth(c.text, 100), c.tooDeep) << c.text;
    }
}

TEST(ResponseExtraction, NoRulesSucceedWithoutLookingAtTheBody) {
    ProgramBindings bindings{{{"a", "1"}}, {}};
    EXPECT_EQ(applyExtracts({}, "not base64 at all!", bindings), std::nullopt);
    EXPECT_EQ(bindings, (ProgramBindings{{{"a", "1"}}, {}}));
}

TEST(ResponseExtraction, BodiesThatAreNotUsableJSONFailBeforeAnyRule) {
    const std::string bodies[] = {
        "e30",                                   // unpadded
        "{}",                                    // JSON, but not base64
        "e30=\n",
        base64(" "),
        base64(""),
        base64("{\"a\":"),
        base64("\xFF{}"),
        base64("{\"a\":\"\xC3\"}"),              // a cut UTF-8 sequence
        base64("\xEF\xBB\xBF{}"),               // byte order mark
        base64(nested(101)),
        base64("{\"a\":" + nested(100) + "}"),
    };
    for (const std::string& body : bodies) {
        ProgramBindings bindings;
        EXPECT_EQ(applyExtracts(wholeDocument, body, bindings), ExtractFailure::bodyNotJSON) << body;
        EXPECT_EQ(bindings, ProgramBindings{}) << body;
    }
    ProgramBindings bindings;
    EXPECT_EQ(applyExtracts(wholeDocument, base64(nested(100, "\"[[[\"")), bindings), std::nullopt);
    EXPECT_EQ(bindings.values["doc"], "[[[");
    EXPECT_EQ(applyExtracts(wholeDocument, base64(" {\"\xC3\xA9\": 1}\n"), bindings), std::nullopt);
    EXPECT_EQ(bindings.values["doc"], "[object Object]");
}

TEST(ResponseExtraction, PlainRulesBindTheValuesText) {
    const std::string body = base64(R"({"data": {"id": "org_1", "n": 42.0, "ok": true, "tags": ["a", ["b", 3]],
        "meta": {"x": 1}, "none": null, "list": [{"id": "x"}], "a.b": "dotted"}})");
    struct Case {
        const char* path;
        std::optional<std::string> coerce;
        const char* text;
    };
    const Case cases[] = {
        {"data.id", std::nullopt, "org_1"},
        {"data.n", std::nullopt, "42"},
        {"data.ok", std::nullopt, "true"},
        {"data.tags", std::nullopt, "a,b,3"},
        {"data.meta", std::nullopt, "[object Object]"},
        {"data.none", std::nullopt, ""},
        {"data.missing", std::nullopt, ""},
        {"data.id.deeper", std::nullopt, ""},
        {"data.list.0.id", std::nullopt, ""},   // a dotted path never indexes an array
        {"data.a.b", std::nullopt, ""},
        {"", std::nullopt, "[object Object]"},
        {"data.id", "string", "org_1"},
        {"data.n", "STRING_LIST", "42"},
        {"data.ok", "Bool", "true"},
        {"data.ok", "bool", "true"},
        {"data.id", "bool", ""},
        {"data.n", "bool", ""},
        {"data.missing", "bool", ""},
        {"data.none", "bool", ""},
    };
    for (const Case& c : cases) {
        ProgramBindings bindings{{{"v", "before"}}, {}};
        EXPECT_EQ(applyExtracts({ExtractRule{c.path, "v", c.coerce}}, body, bindings), std::nullopt) << c.path;
        EXPECT_EQ(bindings, (ProgramBindings{{{"v", c.text}}, {}})) << c.path << " " << c.coerce.value_or("-");
    }
    // "bool" is true only for JSON true, never for the text.
    ProgramBindings bindings;
    EXPECT_EQ(applyExtracts({ExtractRule{"", "b", "bool"}}, base64("\"true\""), bindings), std::nullopt);
    EXPECT_EQ(bindings.values["b"], "");
    EXPECT_EQ(applyExtracts({ExtractRule{"", "b", "bool"}}, base64("true"), bindings), std::nullopt);
    EXPECT_EQ(bindings.values["b"], "true");
}

// A list drives a for-each step whose items may enter paths, so every item must be a safe value.
TEST(ResponseExtraction, StringListsTakeOnlyArraysOfSafeNonEmptyStrings) {
    struct Case {
        const char* json;
        std::optional<std::vector<std::string>> items;  // none: unsafeList
    };
    const Case cases[] = {
        {R"({"v": ["proj-1", "proj_2.x"]})", std::vector<std::string>{"proj-1", "proj_2.x"}},
        {R"({"v": []})", std::vector<std::string>{}},
        {R"({"v": null})", std::vector<std::string>{}},
        {R"({"w": ["a"]})", std::vector<std::string>{}},
        {R"({"v": ["a", ""]})", std::nullopt},
        {R"({"v": ["a/b"]})", std::nullopt},
        {R"({"v": [".."]})", std::nullopt},
        {R"({"v": ["a\n"]})", std::nullopt},
        {R"({"v": ["caf\u00e9"]})", std::nullopt},
        {R"({"v": ["a", 1]})", std::nullopt},
        {R"({"v": [["a"]]})", std::nullopt},
        {R"({"v": [null]})", std::nullopt},
        {R"({"v": "a,b"})", std::nullopt},
        {R"({"v": 3})", std::nullopt},
        {R"({"v": true})", std::nullopt},
        {R"({"v": {"a": "b"}})", std::nullopt},
    };
    for (const Case& c : cases) {
        ProgramBindings bindings{{{"v", "value"}}, {{"v", {"old"}}}};
        const auto failure = applyExtracts({ExtractRule{"v", "v", "string_list"}}, base64(c.json), bindings);
        if (c.items) {
            EXPECT_EQ(failure, std::nullopt) << c.json;
            EXPECT_EQ(bindings, (ProgramBindings{{{"v", "value"}}, {{"v", *c.items}}})) << c.json;
        } else {
            EXPECT_EQ(failure, ExtractFailure::unsafeList) << c.json;
            EXPECT_EQ(bindings, (ProgramBindings{{{"v", "value"}}, {{"v", {"old"}}}})) << c.json;
        }
    }
}

TEST(ResponseExtraction, AFailingRuleKeepsEarlierBindingsAndSkipsLaterRules) {
    const std::string body = base64(R"({"id": "a", "ids": ["x", "y/z"], "status": "done"})");
    const std::vector<ExtractRule> rules = {
        {"id", "id", std::nullopt}, {"ids", "ids", "string_list"}, {"status", "status", std::nullopt}};
    ProgramBindings bindings;
    EXPECT_EQ(applyExtracts(rules, body, bindings), ExtractFailure::unsafeList);
    EXPECT_EQ(bindings, (ProgramBindings{{{"id", "a"}}, {}}));

    // Later rules replace earlier bindings of the same name, in their own map only.
    const std::vector<ExtractRule> rebinding = {
        {"id", "x", std::nullopt}, {"status", "x", std::nullopt}, {"missing", "x", "string_list"}};
    ProgramBindings both;
    EXPECT_EQ(applyExtracts(rebinding, body, both), std::nullopt);
    EXPECT_EQ(both, (ProgramBindings{{{"x", "done"}}, {{"x", {}}}}));
}

}  // namespace
}  // namespace outlayer
