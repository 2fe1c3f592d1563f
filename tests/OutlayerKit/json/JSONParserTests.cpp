#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <cmath>
#include <locale>
#include <random>
#include <string>

namespace outlayer {
namespace {

std::string parseFailure(std::string_view text) {
    try {
        parseJSON(text);
    } catch (const JSONParseError& error) {
        return error.message();
    }
    return "<parsed>";
}

struct FailureCase {
    std::string input;
    std::string message;
};

TEST(JSONParser, EveryMessageOfTheTable) {
    using namespace std::string_literals;
    const std::vector<FailureCase> cases = {
        {"", "unexpected end of input"},
        {" \t\r\n", "unexpected end of input"},
        {"[", "unexpected end of input"},
        {"[1,", "unexpected end of input"},
        {"{\"a\":", "unexpected end of input"},
        {"1 2", "trailing data after JSON value"},
        {"012", "trailing data after JSON value"},
        {"{} x", "trailing data after JSON value"},
        {"tru", "expected literal 'true'"},
        {"trUe", "expected literal 'true'"},
        {"fals", "expected literal 'false'"},
        {"nul", "expected literal 'null'"},
        {"{1:2}", "expected string key"},
        {"{\"a\":1,}", "expected string key"},
        {"{\"a\":1,", "expected string key"},
        {"{", "expected string key"},
        {"{\"a\" 1}", "expected ':'"},
        {"{\"a\"", "expected ':'"},
        {"{\"a\":1", "unterminated object"},
        {"{\"a\":1 \"b\":2}", "expected ',' or '}'"},
        {"[1", "unterminated array"},
        {"[1 2]", "expected ',' or ']'"},
        {"[1:2]", "expected ',' or ']'"},
        {"\"abc", "unterminated string"},
        {"\"\xC3\x28", "unterminated string"},
        {"\"a\tb\"", "unescaped control character in string"},
        {"\"a\0b\""s, "unescaped control character in string"},
        {"\"\\", "unterminated escape"},
        {"\"\\x\"", "invalid escape character"},
        {"\"\\'\"", "invalid escape character"},
        {"\"\\u12", "truncated \\u escape"},
        {"\"\\u", "truncated \\u escape"},
        {"\"\\u12G4\"", "invalid hex digit in \\u escape"},
        {"\"\\u1x2\"", "invalid hex digit in \\u escape"},
        {"\"\\ud83dx\"", "expected '\\'"},
        {"\"\\ud83d", "expected '\\'"},
        {"\"\\ud83d\\n\"", "expected 'u'"},
        {"\"\\ude00\"", "unpaired UTF-16 surrogate"},
        {"\"\\ud83d\\u0041\"", "unpaired UTF-16 surrogate"},
        {"\"\\ud83d\\ud83d\"", "unpaired UTF-16 surrogate"},
        {"\"\xC3\x28\"", "invalid UTF-8 in string"},
        {"\"\x80\"", "invalid UTF-8 in string"},
        {"\"\xC0\xAF\"", "invalid UTF-8 in string"},          // overlong
        {"\"\xED\xA0\x80\"", "invalid UTF-8 in string"},      // encoded surrogate
        {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string"},  // above U+10FFFF
        {"\"\xFF\"", "invalid UTF-8 in string"},
        {"\"\xE2\x82\"", "invalid UTF-8 in string"},          // truncated sequence
        {"\"\xC3\\n\"", "invalid UTF-8 in string"},           // checked once, at the end
        {"\f1", "invalid number"},
        {"\xEF\xBB\xBF{}", "invalid number"},
        {"[1,]", "invalid number"},
        {"]", "invalid number"},
        {".5", "invalid number"},
        {"+1", "invalid number"},
        {"-", "invalid number"},
        {"-a", "invalid number"},
        {"x", "invalid number"},
        {"1.", "invalid number: digit expected after '.'"},
        {"1.e5", "invalid number: digit expected after '.'"},
        {"1e", "invalid number: digit expected in exponent"},
        {"1e+", "invalid number: digit expected in exponent"},
        {"1E-x", "invalid number: digit expected in exponent"},
        {"1e400", "invalid number literal"},
        {"-1e400", "invalid number literal"},
        {"123456789e999", "invalid number literal"},
    };
    for (const FailureCase& c : cases) {
        EXPECT_EQ(parseFailure(c.input), c.message) << "input: " << c.input;
    }
}

TEST(JSONParser, AcceptedDocumentsAndTheirCompactForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" { } ", "{}"},
        {" [ ] ", "[]"},
        {"[ 1 , 2 ]\n", "[1,2]"},
        {"truex", ""},  // trailing after a literal is the caller's: see below
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {"{\"z\":1,\"a\":2,\"z\":3}", "{\"z\":3,\"a\":2}"},
        {"-0", "0"},
        {"1E2", "100"},
        {"\"\\u00e9\"", "\"\xC3\xA9\""},
        {"\"\\ud83d\\ude00\"", "\"\xF0\x9F\x98\x80\""},
        {"\"\\u0000\"", "\"\\u0000\""},
        {"\"\x7F\"", "\"\x7F\""},
        {"\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"/\\b\\f\\n\\r\\t\\\"\\\\\""},
        {"1e-400", "0"},
        {"0.000001", "0.000001"},
        {"123456789012345678", "123456789012345680"},
        {"[true,false,null]", "[true,false,null]"},
    };
    for (const auto& [input, compact] : cases) {
        if (compact.empty()) {
            EXPECT_EQ(parseFailure(input), "trailing data after JSON value");
            continue;
        }
        EXPECT_EQ(parseJSON(input).serialized(), compact) << "input: " << input;
    }
    EXPECT_TRUE(std::signbit(*parseJSON("-0").numberValue()));
    EXPECT_TRUE(std::signbit(*parseJSON("-1e-400").numberValue()));
    EXPECT_EQ(*parseJSON("5e-324").numberValue(), 4.9406564584124654e-324);
}

TEST(JSONParser, RepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue) {
    const JSONValue value = parseJSON(R"({"a":1,"b":0,"a":2})");
    EXPECT_EQ(value.objectValue()->keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*value.member("a"), JSONValue(2));
}

// Keys equal under canonical equivalence are one key, however many members an object has (small
// objects are scanned, large ones use a hash of each key's canonical form). The reference is the
// ordered object's own setter, applied member by member in text order.
TEST(JSONParser, RepeatedKeysAreFoundUnderCanonicalEquivalenceAtEverySize) {
    // Spellings of one key: the same bytes, decomposed forms, marks in another order, and canonical
    // singletons (KELVIN SIGN is K, ANGSTROM SIGN is Å).
    const std::vector<std::vector<std::string>> spellings = {
        {"k"},
        {"\u00e9", "e\u0301"},
        {"\u212a", "K"},
        {"\u00c5", "A\u030a", "\u212b"},
        {"\u1e69", "s\u0323\u0307", "s\u0307\u0323", "\u1e63\u0307"},
    };
    std::mt19937 random(1216);
    for (const int members : {1, 2, 15, 16, 17, 18, 40, 600}) {
        SCOPED_TRACE(members);
        std::string text = "{";
        std::vector<std::pair<std::string, int>> inOrder;
        for (int i = 0; i < members; ++i) {
            // About a third of the members repeat an earlier key, most in another spelling.
            const int stem = i > 0 && random() % 3 == 0 ? static_cast<int>(random() % static_cast<unsigned>(i)) : i;
            const auto& forms = spellings[static_cast<std::size_t>(stem) % spellings.size()];
            const std::string key = forms[random() % forms.size()] + std::to_string(stem);
            text += (i > 0 ? ",\"" : "\"") + key + "\":" + std::to_string(i);
            inOrder.emplace_back(*parseJSON("\"" + key + "\"").stringValue(), i);
        }
        text += ",\"nested\":{\"K1\":1,\"\u212a1\":2}}";

        JSONObject expected;
        for (const auto& [key, value] : inOrder) {
            expected.set(key, value);
        }
        expected.set("nested", JSONObject{{"K1", 2}});
        const JSONValue parsed = parseJSON(text);
        ASSERT_NE(parsed.objectValue(), nullptr);
        EXPECT_EQ(parsed.objectValue()->keys(), expected.keys());
        EXPECT_EQ(parsed, JSONValue(expected));
    }
}

TEST(JSONParser, NestingIsBoundedWithItsOwnMessage) {
    const auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<std::size_t>(depth), open) + std::string(static_cast<std::size_t>(depth), close);
    };
    EXPECT_NO_THROW(parseJSON(nested(kJSONMaximumDepth, '[', ']')));
    EXPECT_EQ(parseFailure(nested(kJSONMaximumDepth + 1, '[', ']')), JSONParser::tooDeepMessage);

    std::string objects;
    for (int i = 0; i < kJSONMaximumDepth + 1; ++i) {
        objects += "{\"k\":";
    }
    objects += "1" + std::string(static_cast<std::size_t>(kJSONMaximumDepth + 1), '}');
    EXPECT_EQ(parseFailure(objects), JSONParser::tooDeepMessage);

    // A huge run of open brackets fails cleanly rather than exhausting the stack.
    EXPECT_EQ(parseFailure(std::string(10'000'000, '[')), JSONParser::tooDeepMessage);
}

TEST(JSONParser, NumbersDoNotFollowTheProcessLocale) {
    // A decimal-comma locale, as the application sets the user's locale, must change neither
    // reading nor writing.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const std::locale previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));

    const JSONValue value = parseJSON("[1.5,-0.25,1e21,123456.789,2.5e-8]");
    const std::string text = value.serialized();
    const std::string number = jsonNumberText(0.5);

    std::setlocale(LC_ALL, previous.c_str());
    std::locale::global(previousGlobal);
    EXPECT_EQ(*value.element(0), JSONValue(1.5));
    EXPECT_EQ(text, "[1.5,-0.25,1e+21,123456.789,2.5e-8]");
    EXPECT_EQ(number, "0.5");
}

}  // namespace
}  // namespace outlayer
