/*
 * Checks that each CrashReportValue alternative serializes to the expected JSON text, that
 * construction from plain C++ values picks the intended alternative, and that a
 * CrashReportAttribute wraps its value together with a type name. The expectJSON lambdas take the
 * value type by reference, so each literal is converted implicitly at the call.
 */
#include "OutlayerKit/crashreport/CrashReportAttribute.h"
#include "OutlayerKit/crashreport/CrashReportValue.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

TEST(CrashReportValue, EveryKindHasItsJSONForm) {
    using namespace std::chrono;
    // The date is built from whole days plus 10 hours and 250 ms, and the expected text writes the
    // fraction with nine digits.
    const CrashReportValue::Date date = sys_days(year(2024) / 5 / 1) + hours(10) + milliseconds(250);
    CrashReportValue::List list;
    list.emplace_back(1);
    list.emplace_back("two");
    list.emplace_back(false);
    CrashReportValue::Map inner;
    inner.emplace("c", "d");
    CrashReportValue::Map map;
    map.emplace("b", 2);
    map.emplace("a", inner);
    const auto expectJSON = [](const CrashReportValue& value, const char* json) {
        EXPECT_EQ(value.json().serialized(), json);
    };
    expectJSON("text", R"("text")");
    expectJSON(-42, "-42");
    // 1 << 40 is 1099511627776, which is above the 32-bit range, so the integer alternative must
    // keep 64 bits.
    expectJSON(std::int64_t(1) << 40, "1099511627776");
    expectJSON(0.5, "0.5");
    expectJSON(true, "true");
    expectJSON(date, R"("2024-05-01T10:00:00.250000000Z")");
    expectJSON(list, R"([1,"two",false])");
    // "b" was inserted before "a" but is written after it, so map members come out in key order.
    expectJSON(map, R"({"a":{"c":"d"},"b":2})");
    expectJSON(CrashReportValue::Other{"<opaque handle 0x1>"}, R"("<opaque handle 0x1>")");
}

TEST(CrashReportValue, ConstructionPicksTheIntendedKind) {
    // A string literal converts to bool by the language rules, so this checks that it still lands
    // in the string alternative.
    EXPECT_NE(CrashReportValue("text").get<std::string>(), nullptr);
    // 7u and 1.5f are widened into the int64 and double alternatives.
    EXPECT_NE(CrashReportValue(7u).get<std::int64_t>(), nullptr);
    EXPECT_NE(CrashReportValue(1.5f).get<double>(), nullptr);
    EXPECT_NE(CrashReportValue(false).get<bool>(), nullptr);
    EXPECT_NE(CrashReportAttribute("text").get<std::string>(), nullptr);
    EXPECT_NE(CrashReportAttribute(7L).get<std::int64_t>(), nullptr);
    EXPECT_NE(CrashReportAttribute(true).get<bool>(), nullptr);
}

TEST(CrashReportAttribute, CarriesItsTypeOnTheWire) {
    const auto expectJSON = [](const CrashReportAttribute& attribute, const char* json) {
        EXPECT_EQ(attribute.json().serialized(), json);
    };
    expectJSON("x", R"({"value":"x","type":"string"})");
    expectJSON(3, R"({"value":3,"type":"integer"})");
    expectJSON(2.5, R"({"value":2.5,"type":"double"})");
    expectJSON(false, R"({"value":false,"type":"boolean"})");
    // A list of text is reported with the type name array.
    expectJSON(CrashReportAttribute::TextList{"a", "b"}, R"({"value":["a","b"],"type":"array"})");
}

}  // namespace
}  // namespace outlayer
