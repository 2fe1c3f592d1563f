#include "OutlayerKit/json/JSONMemberText.h"

#include "OutlayerKit/json/JSONParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace outlayer {
namespace {

TEST(JSONMemberText, FindsTheTopLevelMemberOverEverythingItWalksPast) {
    struct Case {
        const char* what;
        std::string object;
        std::string key;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"after strings holding quotes and brackets", R"({"a":"x\"}{[","b":[1,{"c":"]"}],"k":{"v":[1,2]}})", "k",
         R"({"v":[1,2]})"},
        {"a scalar amid spaces", "{ \"n\" :\n 12.5e3 ,\t\"t\":true}", "n", "12.5e3"},
        {"the last scalar", R"({"n":1,"t":true})", "t", "true"},
        {"a string", R"({"s":"a\\b"})", "s", R"("a\\b")"},
        {"a repeated key's last value", R"({"k":1,"k":[2]})", "k", "[2]"},
        {"a key written with escapes", R"({"\u006b":3})", "k", "3"},
        {"not a nested key of the same name", R"({"a":{"k":1}})", "k", std::nullopt},
        {"none in an empty object", " { } ", "k", std::nullopt},
        {"exact, not folded", R"({"K":1})", "k", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string_view> found = jsonMemberText(c.object, c.key);
        EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, c.expected);
        if (found) {
            // What it returns is the member's own text: the parser reads the same value from it.
            EXPECT_EQ(parseJSON(*found), *parseJSON(c.object).objectValue()->get(c.key));
        }
    }
}

TEST(JSONMemberText, BrokenStructureOnTheWayIsAnError) {
    for (const std::string broken : {"[1]", "", R"({"a":"open)", R"({"a":[1,2})", R"({"a" 1})", R"({"a":1 "k":2})",
                                     R"({"a":})", R"({a:1})", R"({"a":1,)", R"({"a":[1,2])"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(jsonMemberText(broken, "k"), JSONParseError);
    }
}

}  // namespace
}  // namespace outlayer
