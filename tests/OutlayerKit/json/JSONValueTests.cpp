#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace outlayer {
namespace {

std::vector<std::string> keysOf(const JSONObject& object) { return object.keys(); }

TEST(JSONObject, SettingKeepsFirstPlaceAndReplacesInPlace) {
    JSONObject object;
    object.set("a", 1);
    object.set("b", 2);
    object.set("a", 3);
    EXPECT_EQ(keysOf(object), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*object.get("a"), JSONValue(3));

    JSONObject ordered;
    ordered.set("b", 1);
    ordered.set("a", 1);
    ordered.set("c", 1);
    EXPECT_EQ(keysOf(ordered), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(JSONObject, RemovingKeepsTheOrderOfTheOthers) {
    JSONObject object{{"a", 1}, {"b", 2}, {"c", 3}};
    object.remove("b");
    EXPECT_EQ(keysOf(object), (std::vector<std::string>{"a", "c"}));
    object.remove("absent");
    EXPECT_EQ(object.count(), 2u);
    EXPECT_FALSE(object.removeValue("absent").has_value());
    EXPECT_EQ(object.removeValue("a"), JSONValue(1));
    EXPECT_EQ(keysOf(object), (std::vector<std::string>{"c"}));
    object.remove("c");
    EXPECT_TRUE(object.isEmpty());
}

TEST(JSONObject, LiteralWithRepeatedKeyKeepsFirstPlaceAndLastValue) {
    const JSONObject object{{"a", 1}, {"b", 2}, {"a", 3}};
    EXPECT_EQ(keysOf(object), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*object.get("a"), JSONValue(3));
}

TEST(JSONObject, KeysCompareUnderCanonicalEquivalence) {
    const std::string precomposed = "caf\xC3\xA9";   // café with U+00E9
    const std::string decomposed = "cafe\xCC\x81";   // e + U+0301
    JSONObject object;
    object.set(precomposed, 1);
    ASSERT_NE(object.get(decomposed), nullptr);
    object.set(decomposed, 2);
    EXPECT_EQ(object.count(), 1u);
    EXPECT_EQ(object.keys().front(), precomposed) << "the stored key text stays";
    EXPECT_EQ(*object.get(precomposed), JSONValue(2));

    // The Kelvin sign is canonically equivalent to the ASCII letter K.
    JSONObject kelvin;
    kelvin.set("\xE2\x84\xAA", 1);
    EXPECT_NE(kelvin.get("K"), nullptr);
    EXPECT_EQ(kelvin.get("k"), nullptr);
    EXPECT_EQ(JSONValue(precomposed), JSONValue(decomposed));
    EXPECT_FALSE(JSONValue("e") == JSONValue(decomposed));
}

TEST(JSONValue, EqualityTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        JSONValue left;
        JSONValue right;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"objects ignore order", JSONObject{{"a", 1}, {"b", 2}}, JSONObject{{"b", 2}, {"a", 1}}, true},
        {"objects of different size", JSONObject{{"a", 1}}, JSONObject{{"a", 1}, {"b", 2}}, false},
        {"arrays keep order", JSONObject{{"a", JSONValue::Array{1, 2}}}, JSONObject{{"a", JSONValue::Array{2, 1}}}, false},
        {"NaN is not NaN", nan, nan, false},
        {"zero equals negative zero", 0.0, -0.0, true},
        {"number is not flag", 1, true, false},
        {"text is not number", "1", 1, false},
        {"nulls", nullptr, JSONValue(), true},
        {"nested objects", JSONObject{{"x", JSONObject{{"y", nullptr}}}}, JSONObject{{"x", JSONObject{{"y", nullptr}}}}, true},
        {"same key other value", JSONObject{{"a", 1}}, JSONObject{{"a", 2}}, false},
        {"same size other key", JSONObject{{"a", 1}}, JSONObject{{"b", 1}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.name;
        EXPECT_EQ(c.right == c.left, c.equal) << c.name << " (reversed)";
    }
}

TEST(JSONValue, AccessorsNeverConvertBetweenCases) {
    const JSONValue number(1);
    EXPECT_EQ(number.numberValue(), 1.0);
    EXPECT_FALSE(number.boolValue().has_value());
    EXPECT_EQ(number.stringValue(), nullptr);
    EXPECT_EQ(JSONValue("1").numberValue(), std::nullopt);
    EXPECT_EQ(JSONValue(true).boolValue(), true);
    EXPECT_TRUE(JSONValue().isNull());
    EXPECT_EQ(JSONValue().nonNull(), nullptr);
    EXPECT_NE(JSONValue(false).nonNull(), nullptr);
    EXPECT_EQ(number.member("a"), nullptr);

    const JSONValue array(JSONValue::Array{10, 20});
    EXPECT_EQ(*array.element(1), JSONValue(20));
    EXPECT_EQ(array.element(-1), nullptr);
    EXPECT_EQ(array.element(2), nullptr);
    EXPECT_EQ(number.element(0), nullptr);
}

TEST(JSONValue, DottedPathTable) {
    const JSONValue doc = parseJSON(R"({"a":{"b":null,"n":{"x":1}},"list":[{"b":1}],"":{"x":1},"q":{"":{"":2}}})");
    struct Case {
        const char* path;
        std::optional<JSONValue> expected;
    };
    const std::vector<Case> cases = {
        {"a.b", JSONValue(nullptr)},
        {"a.c", std::nullopt},
        {"a.n.x", JSONValue(1)},
        {"a.b.c", std::nullopt},
        {"list.0.b", std::nullopt},
        {".x", JSONValue(1)},
        {"q..", JSONValue(2)},
        {"", JSONObject{{"x", 1}}},
        {"a.", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const Case& c : cases) {
        const JSONValue* found = doc.valueAtDottedPath(c.path);
        if (!c.expected) {
            EXPECT_EQ(found, nullptr) << c.path;
        } else {
            ASSERT_NE(found, nullptr) << c.path;
            EXPECT_EQ(*found, *c.expected) << c.path;
        }
    }
    EXPECT_EQ(*doc.valueAtDottedPath("a"), *doc.member("a"));
}

TEST(JSONValue, CopiesAreIndependent) {
    JSONValue original(JSONObject{{"a", JSONValue::Array{1, 2}}});
    JSONValue copy = original;
    copy.objectValue()->get("a")->arrayValue()->push_back(3);
    EXPECT_EQ(original.member("a")->arrayValue()->size(), 2u);
    EXPECT_EQ(copy.member("a")->arrayValue()->size(), 3u);
}

TEST(JSONValue, AssigningAChildToItsParentKeepsTheChild) {
    JSONValue value(JSONValue::Array{JSONObject{{"x", JSONValue::Array{1}}}, 2});
    value = std::move((*value.arrayValue())[0]);
    EXPECT_EQ(value, JSONValue(JSONObject{{"x", JSONValue::Array{1}}}));
    JSONValue copy(JSONValue::Array{JSONValue::Array{7}});
    copy = (*copy.arrayValue())[0];
    EXPECT_EQ(copy, JSONValue(JSONValue::Array{7}));
}

TEST(JSONValue, DestroyingAVeryDeepValueDoesNotOverflowTheStack) {
    // Far deeper than any stack could take by recursion.
    JSONValue deep;
    for (int i = 0; i < 1'000'000; ++i) {
        JSONValue::Array wrapper;
        wrapper.push_back(std::move(deep));
        deep = i % 2 == 0 ? JSONValue(std::move(wrapper)) : JSONValue(JSONObject{});
        if (i % 2 == 1) {
            deep.objectValue()->set("k", JSONValue(std::move(wrapper)));
        }
    }
    deep = JSONValue();  // releases the whole chain
    SUCCEED();
}

}  // namespace
}  // namespace outlayer
