// Money texts against tests/fixtures/money/money_texts.tsv, written by tools/generate-money-fixture.py
// with Python's decimal module and its own reading of the currency table.
#include "OutlayerKit/money/Formatters.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace outlayer {
namespace {

// Splits on every tab and keeps empty fields, so "a\t" gives two fields and a line without tabs
// gives one.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        parts.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    parts.push_back(line.substr(start));
    return parts;
}

// Each fixture row holds the amount's bit pattern in hex, a code and a locale, then the expected
// money, whole-money, hero dollars and hero cents texts.
TEST(MoneyDifferential, MatchesAnIndependentDecimalImplementationByteForByte) {
    std::istringstream lines(test::readFixture("money/money_texts.tsv"));
    std::string line;
    int cases = 0;
    int mismatches = 0;
    while (std::getline(lines, line)) {
        const std::vector<std::string> parts = fields(line);
        ASSERT_EQ(parts.size(), 7u) << line;
        std::uint64_t bits = 0;
        // Reading the raw bits and bit-casting reproduces the exact double, including negative
        // zero, NaN and infinities, which decimal text could not carry exactly.
        std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), bits, 16);
        const double amount = std::bit_cast<double>(bits);
        const std::string& code = parts[1];
        const std::string& locale = parts[2];
        const Formatters::HeroParts hero = Formatters::heroParts(amount);
        const bool same = Formatters::money(amount, code, locale) == parts[3] &&
                          Formatters::wholeMoney(amount, code, locale) == parts[4] && hero.dollars == parts[5] &&
                          hero.cents == parts[6];
        // Report the first few in full; a broken rule would otherwise flood the log.
        if (!same && ++mismatches <= 10) {
            // `ADD_FAILURE` is non-fatal, so the loop goes on and the final mismatch count covers
            // every row.
            ADD_FAILURE() << parts[0] << " (" << amount << ") " << code << " " << locale << "\n  money "
                          << Formatters::money(amount, code, locale) << " expected " << parts[3] << "\n  whole "
                          << Formatters::wholeMoney(amount, code, locale) << " expected " << parts[4] << "\n  hero "
                          << hero.dollars << "." << hero.cents << " expected " << parts[5] << "." << parts[6];
        }
        ++cases;
    }
    EXPECT_EQ(mismatches, 0);
    // Guards against an empty or truncated fixture passing with zero mismatches.
    EXPECT_GT(cases, 4000);
}

}  // namespace
}  // namespace outlayer
