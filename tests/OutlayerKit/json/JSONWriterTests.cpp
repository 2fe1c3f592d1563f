#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>

namespace outlayer {
namespace {

TEST(JSONWriter, KeepsMemberOrderAndWritesEveryCase) {
    JSONObject object;
    object.set("z", 1);
    object.set("a", JSONObject{});
    object.set("m", JSONValue::Array{});
    object.set("n", nullptr);
    object.set("t", true);
    object.set("f", false);
    EXPECT_EQ(JSONValue(object).serialized(), R"({"z":1,"a":{},"m":[],"n":null,"t":true,"f":false})");

    std::string out = "prefix:";
    serializeJSON(JSONValue::Array{1, "x"}, out);
    EXPECT_EQ(out, "prefix:[1,\"x\"]") << "the writer appends to what the caller holds";
}

TEST(JSONWriter, EscapesOnlyWhatJSONRequires) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b", R"("a/b")"},
        {"tab\there", R"("tab\there")"},
        {"\x1B", R"("\u001b")"},
        {"\x1F", R"("\u001f")"},
        {std::string(1, '\0'), R"("\u0000")"},
        {"\x7F", "\"\x7F\""},
        {"\xC3\xA9", "\"\xC3\xA9\""},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\"\xE2\x80\xA8\xE2\x80\xA9\""},
        {"\"\\", R"("\"\\")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"\x01z", R"("\u0001z")"},
    };
    for (const auto& [text, written] : cases) {
        EXPECT_EQ(JSONValue(text).serialized(), written);
        std::string key;
        serializeJSON(JSONObject{{text, 1}}, key);
        EXPECT_EQ(key, "{" + written + ":1}");
    }
}

TEST(JSONWriter, NumberTextSamples) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::string>> cases = {
        {0.1, "0.1"},
        {123.456, "123.456"},
        {1.5e-7, "1.5e-7"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {std::ldexp(1.0, 60), "1152921504606847000"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-1.5, "-1.5"},
        {9007199254740992.0, "9007199254740992"},
        {3, "3"},
        {-0.0, "0"},
        {nan, "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(jsonNumberText(number), text) << text;
    }
    EXPECT_EQ(JSONValue(JSONValue::Array{nan, inf, -inf, -0.0}).serialized(), "[null,null,null,0]");
}

// Every line of the fixture holds a double's bit pattern and ECMAScript's String(x) for it, made by
// tools/generate-number-text-fixture.js with node.
TEST(JSONWriter, NumberTextMatchesECMAScriptForTheFixture) {
    std::istringstream lines(test::readFixture("json/number_text.txt"));
    std::string line;
    int checked = 0;
    int mismatches = 0;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos);
        std::uint64_t bits = 0;
        std::from_chars(line.data(), line.data() + space, bits, 16);
        const double x = std::bit_cast<double>(bits);
        const std::string expected = line.substr(space + 1);
        const std::string actual = jsonNumberText(x);
        if (actual != expected && ++mismatches <= 10) {
            ADD_FAILURE() << "bits " << line.substr(0, space) << ": expected " << expected << ", got " << actual;
        }
        ++checked;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(checked, 10000);
}

// Random documents, written with odd spacing, escapes and number spellings.
class DocumentGenerator {
public:
    explicit DocumentGenerator(std::uint32_t seed) : rng_(seed) {}

    std::string document() {
        std::string out;
        value(out, 0);
        return out;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void space(std::string& out) {
        static const char* spaces[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
        out += spaces[pick(7)];
    }

    void text(std::string& out, bool key) {
        static const char* pieces[] = {"a", "Z", "k", " ", "\\n", "\\t", "\\\"", "\\\\", "\\/", "\\u00e9", "\\u0001",
                                       "\xC3\xA9", "\xE2\x82\xAC", "\\ud83d\\ude00", "\xF0\x9F\x98\x80", "\\u2028",
                                       "\x7F", "\\b", "\\f", "\\r", "\\u001F", "\\uFFFF"};
        out += '"';
        if (key) {
            out += 'k';  // never an integer-like key, which ECMAScript objects reorder
        }
        const int n = pick(6);
        for (int i = 0; i < n; ++i) {
            out += pieces[pick(sizeof pieces / sizeof *pieces)];
        }
        out += '"';
    }

    void number(std::string& out) {
        switch (pick(6)) {
            case 0: out += std::to_string(pick(2000000) - 1000000); break;
            case 1: out += "-0"; break;
            case 2: out += std::to_string(pick(1000)) + "." + std::to_string(pick(100000)); break;
            case 3: out += std::to_string(pick(10)) + (pick(2) ? "e" : "E") + (pick(2) ? "+" : "-") + std::to_string(pick(300)); break;
            case 4: out += "0." + std::string(static_cast<std::size_t>(pick(9)), '0') + std::to_string(pick(99999) + 1); break;
            default: {
                const double x = std::bit_cast<double>(std::uniform_int_distribution<std::uint64_t>()(rng_));
                out += std::isfinite(x) ? jsonNumberText(x) : "1.5";
            }
        }
    }

    void value(std::string& out, int depth) {
        space(out);
        const int kind = depth > 5 ? pick(4) : pick(6);
        switch (kind) {
            case 0: out += pick(2) ? "true" : "false"; break;
            case 1: pick(3) ? number(out) : void(out += "null"); break;
            case 2:
            case 3: text(out, false); break;
            case 4: {
                out += '[';
                const int n = pick(5);
                for (int i = 0; i < n; ++i) {
                    if (i) out += ',';
                    value(out, depth + 1);
                }
                space(out);
                out += ']';
                break;
            }
            default: {
                out += '{';
                const int n = pick(5);
                for (int i = 0; i < n; ++i) {
                    if (i) out += ',';
                    space(out);
                    text(out, true);
                    space(out);
                    out += ':';
                    value(out, depth + 1);
                }
                space(out);
                out += '}';
            }
        }
        space(out);
    }

    std::mt19937 rng_;
};

TEST(JSONWriter, WrittenTextParsesBackToAnEqualValue) {
    DocumentGenerator generator(1234);
    for (int i = 0; i < 2000; ++i) {
        const std::string source = generator.document();
        const JSONValue value = parseJSON(source);
        const std::string written = value.serialized();
        const JSONValue reread = parseJSON(written);
        ASSERT_EQ(reread, value) << source;
        ASSERT_EQ(reread.serialized(), written);
    }
}

// node's JSON.parse and JSON.stringify agree with ours on documents of every shape.
TEST(JSONWriter, ParseAndWriteAgreeWithNode) {
    const auto node = test::findProgram("node");
    if (node.empty()) {
        GTEST_SKIP() << "node is not installed";
    }
    DocumentGenerator generator(98765);
    std::vector<std::string> documents;
    std::string input;
    for (int i = 0; i < 1500; ++i) {
        std::string doc = generator.document();
        // One document per line: line breaks outside strings are whitespace, so turn them into spaces.
        for (char& c : doc) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        input += doc + "\n";
        documents.push_back(std::move(doc));
    }
    const std::string script =
        "const lines=require('fs').readFileSync(0,'utf8').split('\\n');lines.pop();"
        "process.stdout.write(lines.map(l=>JSON.stringify(JSON.parse(l))).join('\\n')+'\\n');";
    const test::CommandResult result = test::runProgram({node.string(), "-e", script}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream nodeLines(result.out);
    for (const std::string& doc : documents) {
        std::string expected;
        ASSERT_TRUE(std::getline(nodeLines, expected));
        ASSERT_EQ(parseJSON(doc).serialized(), expected) << "document: " << doc;
    }
}

// The command-line probe speaks the same parser: compact text on success, the message on failure.
TEST(JSONProbe, WritesCompactTextOrTheParsersMessage) {
    const std::string probe = test::probePath("json_probe").string();
    const test::CommandResult ok = test::runProgram({probe}, " {\"b\" : [1, 2.50, \"\\u00e9\"], \"a\":null} ");
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, "{\"b\":[1,2.5,\"\xC3\xA9\"],\"a\":null}");
    const test::CommandResult bad = test::runProgram({probe}, "[1,]");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "invalid number\n");
    EXPECT_TRUE(bad.out.empty());
}

// Mutated documents either parse to a value that writes and reads back equal, or fail with a
// JSONParseError: never anything else.
TEST(JSONParser, MutatedInputFailsCleanlyOrRoundTrips) {
    DocumentGenerator generator(4242);
    std::mt19937 rng(77);
    for (int i = 0; i < 3000; ++i) {
        std::string doc = generator.document();
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !doc.empty(); ++e) {
            const std::size_t at = rng() % doc.size();
            switch (rng() % 3) {
                case 0: doc[at] = static_cast<char>(rng() % 256); break;
                case 1: doc.erase(at, 1); break;
                default: doc.insert(at, 1, "[]{}\",:\\0e-.tfnu\x80\xC3"[rng() % 18]);
            }
        }
        try {
            const JSONValue value = parseJSON(doc);
            ASSERT_EQ(parseJSON(value.serialized()), value);
        } catch (const JSONParseError&) {
        }
    }
}

}  // namespace
}  // namespace outlayer
