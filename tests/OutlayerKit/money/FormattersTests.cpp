/*
 * Tests the `Formatters` text helpers and `PercentLabel` against byte-exact strings, including
 * no-break spaces, narrow no-break spaces and right-to-left marks from the locale data. Money
 * cases pass explicit currency codes and BCP 47 locale tags; date cases pass ICU zones and
 * locales. `utcTime` builds time points from chrono calendar dates in UTC, so results do not
 * depend on the machine's zone. `zone` wraps the zone returned by ICU in a `unique_ptr`.
 */
#include "OutlayerKit/money/Formatters.h"

#include "OutlayerKit/money/PercentLabel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using namespace std::chrono;
using Formatters::TimePoint;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Amounts are first turned into their shortest decimal text and then rounded half away from zero
// to the currency's fraction digits, so 2.675 rounds from "2.675" to 2.68 and not down. A positive
// amount that rounds to zero shows "< " plus the smallest unit, while a negative one shows plain
// zero. Infinities and NaN print as zero. An unknown code gets 2 digits and the code as its
// symbol, and an unknown locale falls back to en-US style.
TEST(FormattersMoney, RoundsTheShortestTextHalfAwayFromZero) {
    struct Case {
        double amount;
        std::string code;
        std::string locale;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {2.675, "USD", "en-US", "$2.68"},  // the double lies below 2.675; its text does not
        {1.005, "USD", "en-US", "$1.01"},
        {0.004, "USD", "en-US", "< $0.01"},
        {-0.004, "USD", "en-US", "$0.00"},  // a tiny negative amount is plain zero
        {0, "USD", "en-US", "$0.00"},
        {-0.0, "USD", "en-US", "$0.00"},
        {-12.345, "USD", "en-US", "-$12.35"},
        {1234567.891, "USD", "en-US", "$1,234,567.89"},
        {1234.5, "JPY", "en-US", "¥1,235"},  // 0 fraction digits: no separator
        {0.3, "JPY", "en-US", "< ¥1"},
        {0.5, "JPY", "en-US", "¥1"},
        {1.0005, "BHD", "en-US", "BHD\u00a01.001"},
        {0.00004, "CLF", "en-US", "< CLF\u00a00.0001"},
        {kInf, "USD", "en-US", "$0.00"},
        {-kInf, "USD", "en-US", "$0.00"},
        {kNaN, "USD", "en-US", "$0.00"},
        {5e-324, "USD", "en-US", "< $0.01"},  // below the decimal range, still positive
        {-5e-324, "USD", "en-US", "$0.00"},
        {1e21, "USD", "en-US", "$1,000,000,000,000,000,000,000.00"},
        // Codes the table lacks have 2 fraction digits and the code affixes.
        {3.5, "ZZZ", "en-US", "ZZZ\u00a03.50"},
        {3.5, "usd", "en-US", "usd\u00a03.50"},
        {-1234.5, "EUR", "de-DE", "-1.234,50\u00a0€"},
        {1234.5, "EUR", "fr-FR", "1\u202f234,50\u00a0€"},
        {1234567.5, "INR", "hi-IN", "₹12,34,567.50"},
        {1234.5, "EGP", "ar-EG", "\u200f١٬٢٣٤٫٥٠\u00a0ج.م.\u200f"},
        {-1234.5, "CHF", "de-CH", "CHF-1’234.50"},
        {1234.5, "EUR", "es-ES", "1234,50\u00a0€"},  // Spanish groups from five integer digits on
        {1234.5, "USD", "xx-YY", "$1,234.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Formatters::money(c.amount, c.code, c.locale), c.expected) << c.amount << " " << c.code << " " << c.locale;
    }
    // The defaults are USD and en-US.
    EXPECT_EQ(Formatters::money(12.5), "$12.50");  // USD in en-US by default
}

// -1e200 lies outside the `Decimal` range, yet it still prints in full; the nearest double to
// 1e200 is slightly below it, so the grouped digits start with 99.
TEST(FormattersMoney, AmountsBeyondTheDecimalRangePrintTheirBinaryValue) {
    const std::string text = Formatters::money(-1e200);
    EXPECT_EQ(text.substr(0, 5), "-$99,");
    EXPECT_EQ(text.substr(text.size() - 3), ".00");
    EXPECT_EQ(Formatters::wholeMoney(1e200, "USD", "en-US").substr(0, 4), "$99,");
}

// `wholeMoney` floors to whole units, so -0.5 gives -$1 and -12.01 gives -13, and BHD's three
// fraction digits are ignored. NaN prints $0, and -5e-324, which `Decimal` cannot hold, is floored
// as a double to -1.
TEST(FormattersMoney, WholeMoneyRoundsDown) {
    EXPECT_EQ(Formatters::wholeMoney(12.99), "$12");
    EXPECT_EQ(Formatters::wholeMoney(-0.5), "-$1");
    EXPECT_EQ(Formatters::wholeMoney(-12.01, "EUR", "de-DE"), "-13\u00a0€");
    EXPECT_EQ(Formatters::wholeMoney(0.004), "$0");
    EXPECT_EQ(Formatters::wholeMoney(1234.999, "BHD", "en-US"), "BHD\u00a01,234");  // the currency's digits play no part
    EXPECT_EQ(Formatters::wholeMoney(kNaN), "$0");
    EXPECT_EQ(Formatters::wholeMoney(-5e-324), "-$1");  // beyond the decimal range: the floor of the double
}

// Positive amounts are formatted as money with " / day" appended. Zero, negative amounts, NaN and
// -inf give an em dash instead.
TEST(FormattersMoney, RateIsMoneyPerDayOrADash) {
    EXPECT_EQ(Formatters::rate(3.5, "USD", "en-US"), "$3.50 / day");
    EXPECT_EQ(Formatters::rate(0.001, "USD", "en-US"), "< $0.01 / day");
    for (const double none : {0.0, -1.0, kNaN, -kInf}) {
        EXPECT_EQ(Formatters::rate(none, "USD", "en-US"), "\u2014") << none;
    }
}

// Dollars carry the sign and en-US grouping, and cents are always two digits, rounded like money.
// 999.995 carries into the dollars, giving "1,000" and "00". 1e307 and NaN or infinities give
// zeros, while -1e307 keeps only the sign.
TEST(FormattersHeroParts, SplitsWholeUnitsAndCents) {
    struct Case {
        double amount;
        Formatters::HeroParts expected;
    };
    const std::vector<Case> cases = {
        {0.125, {"0", "13"}},
        {19.99, {"19", "99"}},
        {-3.2, {"-3", "20"}},
        {0.5, {"0", "50"}},
        {7, {"7", "00"}},
        {1234.5, {"1,234", "50"}},
        {-3.456, {"-3", "46"}},
        {0.004, {"0", "00"}},
        {-0.004, {"-0", "00"}},  // the sign of the amount, also when it rounds to zero
        {999.995, {"1,000", "00"}},
        {1234567.891, {"1,234,567", "89"}},
        {kNaN, {"0", "00"}},
        {kInf, {"0", "00"}},
        {1e307, {"0", "00"}},  // the amount in cents is beyond the double range
        {-1e307, {"-0", "00"}},
        {1e-200, {"0", "00"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Formatters::heroParts(c.amount), c.expected) << c.amount;
    }
    // 1e300 stays finite in cents, so the whole value is shown; only its leading group is checked.
    const Formatters::HeroParts large = Formatters::heroParts(1e300);
    EXPECT_EQ(large.dollars.substr(0, 4), "1,00");
    EXPECT_EQ(large.cents, "00");
}

// The hero figure once rounded |a| × 100 in binary, so 1.005 showed 1.00 there and $1.01 in the list.
TEST(FormattersHeroParts, ShowsTheSameCentsAsMoney) {
    // Each amount is checked against `money`: the cents must match money's last two characters,
    // and the dollars must appear before "." in the money text.
    for (const double amount : {1.005, 2.675, 8.675, 1.115, 0.285, -1.005, 10.075, 4.35, 0.045, 99.995, 1e15 + 0.375}) {
        const Formatters::HeroParts hero = Formatters::heroParts(amount);
        const std::string money = Formatters::money(amount);
        ASSERT_EQ(hero.cents.size(), 2u);
        EXPECT_LE(std::stoi(hero.cents), 99);
        EXPECT_EQ(money.substr(money.size() - 2), hero.cents) << amount;
        // The sign is stripped from the dollars because money places "-" before the "$", as in
        // "-$1.01", so "-1." would not be found.
        EXPECT_NE(money.find(hero.dollars.substr(hero.dollars[0] == '-' ? 1 : 0) + "."), std::string::npos) << amount;
    }
    EXPECT_EQ(Formatters::heroParts(1.005), (Formatters::HeroParts{"1", "01"}));
}

// `sys_days` counts UTC days since the epoch, so the result is a UTC instant with no local-zone
// conversion.
TimePoint utcTime(year_month_day day, hours h = 0h, minutes m = 0min, seconds s = 0s) {
    return sys_days(day) + h + m + s;
}

// Offsets count whole months, with borrow and carry across years: January 2026 minus 25 is
// December 2023, and plus 13 is February 2027.
TEST(FormattersMonths, EnglishMonthsInUTCAcrossYearBoundaries) {
    const TimePoint january = utcTime(2026y / 1 / 15, 10h);
    EXPECT_EQ(Formatters::monthTitle(january, -1), "DEC 2025");
    EXPECT_EQ(Formatters::monthTitle(january, 0), "JAN 2026");
    EXPECT_EQ(Formatters::longMonthTitle(january, 0), "JANUARY 2026");
    EXPECT_EQ(Formatters::longMonthTitle(january, 13), "FEBRUARY 2027");
    EXPECT_EQ(Formatters::monthName(january, -1), "December");
    EXPECT_EQ(Formatters::monthName(january, -25), "December");
    EXPECT_EQ(Formatters::monthTitle(january, -24), "JAN 2024");
    // The month is the UTC one, whatever the local zone: 23:30 on 31 January UTC is still January.
    EXPECT_EQ(Formatters::monthName(utcTime(2026y / 1 / 31, 23h, 30min), 0), "January");
    // A time before the epoch works: 31 December 1969 plus one month is January.
    EXPECT_EQ(Formatters::monthName(utcTime(1969y / 12 / 31, 23h), 1), "January");
    // Offsets that leave the calendar's range give no text.
    EXPECT_EQ(Formatters::monthTitle(january, std::numeric_limits<int>::max()), "");
    EXPECT_EQ(Formatters::monthTitle(january, std::numeric_limits<int>::min()), "");
}

// The `unique_ptr` takes ownership of the zone returned by `icu::TimeZone::createTimeZone`.
std::unique_ptr<icu::TimeZone> zone(const char* id) { return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(id)); }

// "today at" plus the time is used when the date and now fall on the same day in the given zone;
// otherwise the locale's weekday-and-date pattern is used. 15:05 UTC is 10:05 EST (UTC-5) and
// 16:05 in Berlin (UTC+1). The "today at" wording stays English under the German locale.
TEST(FormattersDayAndTime, TodayOrTheFullDateInTheZoneAndLocale) {
    const TimePoint date = utcTime(2026y / 1 / 15, 15h, 5min);
    const TimePoint sameDay = utcTime(2026y / 1 / 15, 20h);
    const TimePoint later = utcTime(2026y / 1 / 20, 20h);
    const auto newYork = zone("America/New_York");
    const auto berlin = zone("Europe/Berlin");
    const icu::Locale en("en_US");
    const icu::Locale de("de_DE");
    // CLDR puts a narrow no-break space before the day period.
    EXPECT_EQ(Formatters::dayAndTime(date, sameDay, *newYork, en), "today at 10:05\u202fAM EST");
    EXPECT_EQ(Formatters::dayAndTime(date, later, *newYork, en), "Thu, Jan 15, 10:05\u202fAM EST");
    EXPECT_EQ(Formatters::dayAndTime(date, sameDay, *berlin, de), "today at 16:05 MEZ");
    EXPECT_EQ(Formatters::dayAndTime(date, later, *berlin, de), "Do., 15. Jan., 16:05 MEZ");
    EXPECT_EQ(Formatters::dayAndTime(date, later, *berlin, icu::Locale("ar_EG")),
              "الخميس، ١٥ يناير، ٤:٠٥ م غرينتش+١");

    // The day is the zone's: 03:30 UTC on the 16th is still the 15th in New York, not in Berlin.
    const TimePoint night = utcTime(2026y / 1 / 16, 3h, 30min);
    EXPECT_EQ(Formatters::dayAndTime(date, night, *newYork, en), "today at 10:05\u202fAM EST");
    EXPECT_EQ(Formatters::dayAndTime(date, night, *berlin, en), "Thu, Jan 15, 4:05\u202fPM GMT+1");
}

// Lowercase 't' and 'z' are accepted. An offset is subtracted, so 10:00+01:30 is 08:30 UTC.
// Fractions longer than nine digits are truncated to nanoseconds. Second 60 rolls into the next
// minute. Rejected: a missing zone, an offset without a colon or of 24 hours, a space separator,
// single-digit fields, missing seconds, surrounding spaces and non-ASCII digits.
TEST(FormattersParseISO8601, AcceptsRFC3339DateTimesOnly) {
    const std::vector<std::pair<std::string_view, std::optional<TimePoint>>> cases = {
        {"2026-01-15T10:00:00.123Z", utcTime(2026y / 1 / 15, 10h) + 123ms},
        {"2026-01-15T10:00:00Z", utcTime(2026y / 1 / 15, 10h)},
        {"2026-01-15t10:00:00z", utcTime(2026y / 1 / 15, 10h)},
        {"2026-01-15T10:00:00+01:30", utcTime(2026y / 1 / 15, 8h, 30min)},
        {"2026-01-15T10:00:00-05:00", utcTime(2026y / 1 / 15, 15h)},
        {"2026-01-15T10:00:00.5-00:00", utcTime(2026y / 1 / 15, 10h) + 500ms},
        {"2026-01-15T10:00:00.123456789123Z", utcTime(2026y / 1 / 15, 10h) + 123456789ns},
        {"2024-02-29T00:00:00Z", utcTime(2024y / 2 / 29)},
        {"2016-12-31T23:59:60Z", utcTime(2017y / 1 / 1)},  // a leap second
        {"1970-01-01T00:00:00Z", TimePoint()},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-01-15T24:00:00Z", std::nullopt},
        {"2026-01-15T10:60:00Z", std::nullopt},
        {"2026-01-15T10:00:61Z", std::nullopt},
        {"2026-01-15T10:00:00", std::nullopt},
        {"2026-01-15T10:00:00.Z", std::nullopt},
        {"2026-01-15T10:00:00+0100", std::nullopt},
        {"2026-01-15T10:00:00+24:00", std::nullopt},
        {"2026-01-15 10:00:00Z", std::nullopt},
        {"2026-1-15T10:00:00Z", std::nullopt},
        {"2026-01-15T10:00Z", std::nullopt},
        {"2026-01-15", std::nullopt},
        {" 2026-01-15T10:00:00Z", std::nullopt},
        {"2026-01-15T10:00:00Z ", std::nullopt},
        {"", std::nullopt},
        {"９９９９-01-15T10:00:00Z", std::nullopt},
        // Beyond what the clock holds (about 1677 to 2262).
        {"9999-12-31T23:59:59Z", std::nullopt},
        {"0001-01-01T00:00:00Z", std::nullopt},
        {"2262-01-01T00:00:00Z", utcTime(2262y / 1 / 1)},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Formatters::parseISO8601(text), expected) << text;
    }
}

// Whole units are floored, so 71 hours is 2 days. Anything under a minute, or in the future, is
// "just now". `TimePoint::min` still yields a day count rather than overflowing.
TEST(FormattersAge, CountsWholeMinutesHoursAndDays) {
    const TimePoint now = utcTime(2026y / 1 / 15, 12h);
    const std::vector<std::pair<std::optional<TimePoint>, std::string>> cases = {
        {std::nullopt, "never"},
        {now - 59s, "just now"},
        {now - 59999ms, "just now"},
        {now - 60s, "1m ago"},
        {now - 59min - 59s, "59m ago"},
        {now - 60min, "1h ago"},
        {now - 1439min, "23h ago"},
        {now - 1440min, "1d ago"},
        {now - 71h, "2d ago"},
        {now + 5min, "just now"},
        {TimePoint::min(), "106751d ago"},  // far apart: no overflow
        {TimePoint::max(), "just now"},
    };
    for (const auto& [date, expected] : cases) {
        EXPECT_EQ(Formatters::age(date, now), expected);
    }
    // The ISO text is parsed first: 11:55 against 12:00 gives "as of 5m ago"; unparseable or
    // absent text gives nullopt.
    EXPECT_EQ(Formatters::asOfText(std::string("2026-01-15T11:55:00Z"), now), "as of 5m ago");
    EXPECT_EQ(Formatters::asOfText(std::string("yesterday"), now), std::nullopt);
    EXPECT_EQ(Formatters::asOfText(std::nullopt, now), std::nullopt);
}

// The flag selects 4 rather than 2 fraction digits. Rounding follows the shortest text, half away
// from zero, so 0.00005 to 4 places gives 0.0001. A negative result that rounds to zero prints
// unsigned. NaN and infinities print as lowercase words.
TEST(FormattersDecimalNumber, TwoOrFourDigitsGroupedByThree) {
    EXPECT_EQ(Formatters::decimalNumber(false, 1234.5), "1,234.50");
    EXPECT_EQ(Formatters::decimalNumber(true, 1234.5), "1,234.5000");
    EXPECT_EQ(Formatters::decimalNumber(false, 2.675), "2.68");
    EXPECT_EQ(Formatters::decimalNumber(true, 0.00005), "0.0001");
    EXPECT_EQ(Formatters::decimalNumber(false, -1234567.891), "-1,234,567.89");
    EXPECT_EQ(Formatters::decimalNumber(false, -0.001), "0.00");
    EXPECT_EQ(Formatters::decimalNumber(false, 0), "0.00");
    EXPECT_EQ(Formatters::decimalNumber(false, kNaN), "nan");
    EXPECT_EQ(Formatters::decimalNumber(false, kInf), "inf");
    EXPECT_EQ(Formatters::decimalNumber(true, -kInf), "-inf");
    EXPECT_EQ(Formatters::decimalNumber(false, 1e200).substr(0, 4), "99,9");
}

// Rounds to whole percent, except that a fraction below 1 never shows 100%: 0.995 stays 99%. A
// positive fraction under 0.5% shows "< 1%", and negatives, NaN and -inf show 0%. A huge fraction
// gives the bounded integer shown.
TEST(PercentLabel, WholePercentNeverClaimingTheWholeEarly) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.004, "< 1%"}, {0, "0%"},     {-0.5, "0%"},     {kNaN, "0%"},     {0.005, "1%"},
        {0.994, "99%"},  {0.995, "99%"}, {0.999, "99%"},  {1, "100%"},      {1.5, "150%"},
        {0.5, "50%"},    {1.004, "100%"}, {-kInf, "0%"}, {1e300, "9223372036854774784%"},
    };
    for (const auto& [fraction, expected] : cases) {
        EXPECT_EQ(PercentLabel::text(fraction), expected) << fraction;
    }
}

}  // namespace
}  // namespace outlayer
