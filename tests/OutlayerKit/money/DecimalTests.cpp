/*
 * Tests `Decimal` reading text, converting doubles to their shortest digits, rounding, and the
 * sign and zero queries. Every result is compared through `plainText`, so representation details
 * such as trailing zeros or exponent form do not matter. Inputs outside the 38-digit,
 * bounded-exponent range are expected to be rejected rather than approximated.
 */
#include "OutlayerKit/money/Decimal.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {
namespace {

// Collapses a parse failure to nullopt so the tables can compare an optional string in a single
// expectation.
std::optional<std::string> plainOf(std::string_view text) {
    const auto value = Decimal::parse(text);
    return value ? std::optional<std::string>(value->plainText()) : std::nullopt;
}

// Accepted: optional leading '-', optional integer digits, optional fraction, exponent with
// optional sign. Rejected: '+', whitespace, commas, hex, nan and inf. "1e164" fits as 1 followed
// by 37 zeros at exponent 127; "1e165" would need 39 digits.
TEST(Decimal, ReadsPlainAndScientificTextWithinItsRange) {
    const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
        {"0", "0"},
        {"-0", "0"},  // zero has no sign
        {"007.500", "7.5"},
        {"-12.345", "-12.345"},
        {".5", "0.5"},
        {"1e-05", "0.00001"},
        {"1.5E+3", "1500"},
        {"-2.5e-1", "-0.25"},
        {"0e999999999999", "0"},
        // 38 significant digits fit; 39 do not.
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"123456789012345678901234567890123456789", std::nullopt},
        // Exponents run from -128 to 127; larger ones are held by padding with zeros up to 38 digits.
        {"1e-128", "0." + std::string(127, '0') + "1"},
        {"1e-129", std::nullopt},
        {"15e-129", std::nullopt},
        {"1e127", "1" + std::string(127, '0')},
        {"1e164", "1" + std::string(164, '0')},
        {"1e165", std::nullopt},
        {"99e163", "99" + std::string(163, '0')},
        // Not decimal numbers.
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"+1", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
    };
    // The input text is streamed on failure to identify the failing case.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(plainOf(text), expected) << text;
    }
}

// `shortest` returns the fewest digits that read back as the same double. Denormals like 5e-324
// and large values like 1e200 fall outside the range and give nullopt, as do infinities and NaN.
TEST(Decimal, ShortestIsTheTextThatReadsBackAsTheDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::optional<std::string>>> cases = {
        {2.675, "2.675"},  // the double lies just below 2.675; its shortest text does not
        {1.005, "1.005"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-5, "0.00001"},
        {-0.0, "0"},
        {123456789012345680.0, "123456789012345680"},
        {1.3253216999956275e17, "132532169999562750"},  // the shortest digits, not the exact binary integer
        {5e-324, std::nullopt},
        {1e200, std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        const auto decimal = Decimal::shortest(value);
        EXPECT_EQ(decimal ? std::optional<std::string>(decimal->plainText()) : std::nullopt, expected) << value;
    }
}

// Half away from zero looks only at the first dropped digit, so 0.0005 to 2 places gives 0. A
// carry can add a digit, as in 999.995 giving 1000. 38 nines at e-2 rounded to 0 places carries to
// 1 followed by 36 zeros. Rounding down floors, so -0.5 gives -1 and -12.01 gives -13.
TEST(Decimal, RoundsHalvesAwayFromZeroAndDownTowardsNegativeInfinity) {
    using R = Decimal::Rounding;
    struct Case {
        std::string_view value;
        int digits;
        R rule;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"2.675", 2, R::halfAwayFromZero, "2.68"},
        {"-2.675", 2, R::halfAwayFromZero, "-2.68"},
        {"2.674999", 2, R::halfAwayFromZero, "2.67"},
        {"0.125", 2, R::halfAwayFromZero, "0.13"},
        {"0.004", 2, R::halfAwayFromZero, "0"},
        {"-0.004", 2, R::halfAwayFromZero, "0"},  // no negative zero
        {"0.005", 2, R::halfAwayFromZero, "0.01"},
        {"0.5", 0, R::halfAwayFromZero, "1"},
        {"0.0005", 2, R::halfAwayFromZero, "0"},  // the first dropped digit lies past the kept ones
        {"999.995", 2, R::halfAwayFromZero, "1000"},
        {"99999999999999999999999999999999999999e-2", 0, R::halfAwayFromZero, "1" + std::string(36, '0')},
        {"1234.5", 2, R::halfAwayFromZero, "1234.5"},  // already short enough
        {"1e100", 2, R::halfAwayFromZero, "1" + std::string(100, '0')},
        {"12.99", 0, R::down, "12"},
        {"-0.5", 0, R::down, "-1"},
        {"-12.01", 0, R::down, "-13"},
        {"-0.0001", 2, R::down, "-0.01"},
        {"0.0001", 2, R::down, "0"},
        {"-7", 0, R::down, "-7"},
        {"1.25", -3, R::halfAwayFromZero, "1"},  // a negative count means none
    };
    // `ASSERT_TRUE` stops this test before a failed parse is dereferenced on the next line.
    for (const auto& c : cases) {
        const auto value = Decimal::parse(c.value);
        ASSERT_TRUE(value) << c.value;
        EXPECT_EQ(value->rounded(c.digits, c.rule).plainText(), c.expected) << c.value << " to " << c.digits;
    }
}

// A default `Decimal` is a non-negative zero, and equality compares value, so 1.50 equals 15e-1.
TEST(Decimal, SignAndMagnitude) {
    const Decimal negative = *Decimal::parse("-3.5");
    EXPECT_TRUE(negative.isNegative());
    EXPECT_EQ(negative.magnitude(), *Decimal::parse("3.5"));
    EXPECT_FALSE(Decimal().isNegative());
    EXPECT_TRUE(Decimal().isZero());
    EXPECT_EQ(*Decimal::parse("1.50"), *Decimal::parse("15e-1"));
}

}  // namespace
}  // namespace outlayer
