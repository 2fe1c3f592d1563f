#include "OutlayerKit/wire/SpendLimit.h"
#include "OutlayerKit/wire/WireCoding.h"

#include "WireTestSupport.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace outlayer {
namespace {

using Kind = DecodingError::Kind;

// Decodes as T and gives back the value's JSON text, so that one table can hold every type.
template <typename T>
std::function<std::string(const JSONValue&)> as() {
    return [](const JSONValue& value) { return encodeJSON(decodeValue<T>(value)); };
}

TEST(WireCoding, ValuesDecodeOnlyFromTheirOwnKindAndRange) {
    struct Case {
        const char* json;
        std::function<std::string(const JSONValue&)> decode;
        const char* result;  // the decoded value's text, or the failure's kind
    };
    const Case cases[] = {
        {R"("x")", as<std::string>(), R"("x")"},
        {"1", as<std::string>(), "typeMismatch"},
        {"null", as<std::string>(), "valueNotFound"},
        {"false", as<bool>(), "false"},
        {"0", as<bool>(), "typeMismatch"},
        {"-0.25", as<double>(), "-0.25"},
        {"true", as<double>(), "typeMismatch"},
        {R"("1")", as<double>(), "typeMismatch"},
        {"12.0", as<std::int64_t>(), "12"},
        {"1e3", as<std::int64_t>(), "1000"},
        {"-1", as<std::int64_t>(), "-1"},
        {"3.5", as<std::int64_t>(), "dataCorrupted"},
        {R"("3")", as<std::int64_t>(), "typeMismatch"},
        {"-9223372036854775808", as<std::int64_t>(), "-9223372036854776000"},
        // Reads as 2^63, one past the largest 64-bit integer.
        {"9223372036854775807", as<std::int64_t>(), "dataCorrupted"},
        {"1e300", as<std::int64_t>(), "dataCorrupted"},
        {"2147483647", as<int>(), "2147483647"},
        {"2147483648", as<int>(), "dataCorrupted"},
        {"-1", as<unsigned>(), "dataCorrupted"},
        {R"("critical")", as<SpendLevel>(), R"("critical")"},
        {R"("Critical")", as<SpendLevel>(), "dataCorrupted"},
        {R"("")", as<SpendLevel>(), "dataCorrupted"},
        {"2", as<SpendLevel>(), "typeMismatch"},
        {"null", as<JSONValue>(), "null"},
        {R"({"b": [1, {}], "a": null})", as<JSONValue>(), R"({"b":[1,{}],"a":null})"},
        {"[1, 2]", as<std::vector<std::int64_t>>(), "[1,2]"},
        {"{}", as<std::vector<std::int64_t>>(), "typeMismatch"},
        {R"({"b": 1, "a": 2})", as<std::map<std::string, double>>(), R"({"a":2,"b":1})"},
        {"[]", as<std::map<std::string, double>>(), "typeMismatch"},
    };
    for (const Case& c : cases) {
        std::string result;
        try {
            result = c.decode(parseJSON(c.json));
        } catch (const DecodingError& error) {
            result = DecodingError::kindName(error.kind());
            EXPECT_TRUE(error.codingPath().empty()) << c.json;
        }
        EXPECT_EQ(result, c.result) << c.json;
    }
}

TEST(KeyedDecoder, RequiredOptionalAndDefaultedMembers) {
    const JSONValue json = parseJSON(R"({"present": "a", "empty": null, "wrong": 1})");
    const KeyedDecoder decoder(json);

    EXPECT_EQ(decoder.required<std::string>("present"), "a");
    EXPECT_EQ(decoder.optional<std::string>("present"), "a");
    EXPECT_EQ(decoder.defaulted<std::string>("present", "d"), "a");
    // Missing and null are alike for optional and defaulted members.
    EXPECT_EQ(decoder.optional<std::string>("missing"), std::nullopt);
    EXPECT_EQ(decoder.optional<std::string>("empty"), std::nullopt);
    EXPECT_EQ(decoder.defaulted<std::string>("missing", "d"), "d");
    EXPECT_EQ(decoder.defaulted<std::string>("empty", "d"), "d");

    struct Failure {
        std::function<void()> decode;
        Kind kind;
        CodingPath codingPath;
    };
    const Failure failures[] = {
        {[&] { decoder.required<std::string>("missing"); }, Kind::keyNotFound, {}},
        {[&] { decoder.required<std::string>("empty"); }, Kind::valueNotFound, {CodingPathComponent::key("empty")}},
        {[&] { decoder.required<std::string>("wrong"); }, Kind::typeMismatch, {CodingPathComponent::key("wrong")}},
        // A default never covers a value of the wrong kind.
        {[&] { decoder.optional<std::string>("wrong"); }, Kind::typeMismatch, {CodingPathComponent::key("wrong")}},
        {[&] { decoder.defaulted<std::string>("wrong", "d"); }, Kind::typeMismatch, {CodingPathComponent::key("wrong")}},
    };
    for (const Failure& f : failures) {
        const DecodingError error = test::decodingErrorOf(f.decode);
        EXPECT_EQ(error.kind(), f.kind) << error.what();
        EXPECT_TRUE(error.codingPath() == f.codingPath) << error.what();
    }
    EXPECT_TRUE(test::decodingErrorOf([&] { decoder.required<std::string>("missing"); }).missingKey() ==
                CodingPathComponent::key("missing"));

    EXPECT_EQ(test::decodingErrorOf([] { KeyedDecoder{JSONValue()}; }).kind(), Kind::valueNotFound);
    EXPECT_EQ(test::decodingErrorOf([] { KeyedDecoder{parseJSON("[]")}; }).kind(), Kind::typeMismatch);
}

TEST(DecodingError, NestedFailuresCarryTheirTypedPath) {
    using Nested = std::vector<std::map<std::string, std::vector<std::int64_t>>>;
    const DecodingError error =
        test::decodingErrorOf([] { decodeValue<Nested>(parseJSON(R"([{"a": [1]}, {"b": [], "c": [1, 2.5]}])")); });
    EXPECT_EQ(error.kind(), Kind::dataCorrupted);
    EXPECT_TRUE(error.codingPath() == (CodingPath{CodingPathComponent::index(1), CodingPathComponent::dynamicKey("c"),
                                                  CodingPathComponent::index(1)}));
    EXPECT_EQ(codingPathText(error.codingPath()), "[1].*[1]");
    EXPECT_EQ(codingPathText({}), "(root)");
}

TEST(DecodingError, MessageCarriesNoTextFromTheData) {
    const char* document = R"({"sk-live-SECRETKEY": {"nested-SECRETKEY": "SECRETVALUE"}})";
    const DecodingError error =
        test::decodingErrorOf([&] { decodeValue<std::map<std::string, CurrencyMap>>(parseJSON(document)); });
    EXPECT_EQ(error.kind(), Kind::typeMismatch);
    EXPECT_EQ(error.codingPath().size(), 2u);
    EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()), "typeMismatch at *.*: expected a number but found a string");
}

TEST(DecodeJSON, TextThatIsNotJSONFailsAsCorruptDataAtTheRoot) {
    for (const char* text : {"", "{", R"({"id": "a",})", "\"\xff\"", "nul", R"({"id": "a"} x)"}) {
        const DecodingError error = test::decodingErrorOf([&] { decodeJSON<std::string>(text); });
        EXPECT_EQ(error.kind(), Kind::dataCorrupted) << text;
        EXPECT_TRUE(error.failurePath().empty()) << text;
    }
    EXPECT_EQ(decodeJSON<std::vector<std::string>>(R"( ["a", "b"] )"), (std::vector<std::string>{"a", "b"}));
}

TEST(Encoding, FailsForNumbersThatCannotBeReadBackEqual) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::function<JSONValue()> encode;
        CodingPath path;
    };
    const Case cases[] = {
        {[&] { return encodeValue(nan); }, {}},
        {[&] { return encodeValue(CurrencyMap{{"EUR", 1}, {"USD", -inf}}); }, {CodingPathComponent::dynamicKey("USD")}},
        {[&] { return encodeValue(std::vector<double>{1, inf}); }, {CodingPathComponent::index(1)}},
        {[&] {
             return SpendLimit{.amount = 1, .currency = "USD", .spent = nan}.encode();
         },
         {CodingPathComponent::key("spent")}},
        {[] { return encodeValue(std::numeric_limits<std::int64_t>::max()); }, {}},
        {[] { return encodeValue(std::int64_t{9007199254740993}); }, {}},
        {[&] { return encodeValue(JSONValue(JSONValue::Array{JSONValue(JSONObject{{"x", nan}})})); }, {}},
    };
    for (const Case& c : cases) {
        try {
            c.encode();
            ADD_FAILURE() << "encoded " << codingPathText(c.path);
        } catch (const EncodingError& error) {
            EXPECT_TRUE(error.codingPath() == c.path) << error.what();
        }
    }
    EXPECT_EQ(encodeJSON(std::numeric_limits<std::int64_t>::min()), "-9223372036854776000");
    EXPECT_EQ(decodeJSON<std::int64_t>(encodeJSON(std::int64_t{1} << 62)), std::int64_t{1} << 62);
}

TEST(RawValues, TextsMapToCasesExactly) {
    EXPECT_EQ(fromRawValue<SpendLevel>("ok"), SpendLevel::ok);
    EXPECT_EQ(fromRawValue<SpendLevel>("warning"), SpendLevel::warning);
    EXPECT_EQ(fromRawValue<SpendLevel>("critical"), SpendLevel::critical);
    EXPECT_EQ(fromRawValue<SpendLevel>("warning "), std::nullopt);
    EXPECT_EQ(rawValue(SpendLevel::warning), "warning");
}

}  // namespace
}  // namespace outlayer
