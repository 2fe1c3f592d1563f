/*
 * Turns amounts, dates, times and ages into display text. Money is rounded in decimal arithmetic
 * on the amount's shortest text; the currency's fraction digits come from the currency format
 * table, which also renders the digit strings for the locale. Amounts the decimal type cannot hold
 * fall back to formatting from the binary value. Each month text is made by one shared, lazily
 * built formatter per pattern, fixed to en_US_POSIX and UTC, while `dayAndTime` builds a calendar
 * and formatter for each call in the caller's zone and locale. `parseISO8601` walks a cursor
 * through small read helpers that advance it only on success, and `age` saturates the time
 * difference before bucketing it.
 */
#include "OutlayerKit/money/Formatters.h"

#include "OutlayerKit/money/CurrencyFormatTable.h"
#include "OutlayerKit/money/Decimal.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace outlayer::Formatters {

namespace {

using CurrencyFormatTable::DigitStrings;

// 24 bytes hold any long long (at most 20 characters with the sign), so `to_chars` cannot run out
// of room here.
std::string decimalText(long long number) {
    std::array<char, 24> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number).ptr;
    return std::string(buffer.data(), end);
}

// A code the table does not list gets 2 fraction digits, the same as most currencies.
int currencyFractionDigits(std::string_view code) {
    const auto& digits = CurrencyFormatTable::currencyDigits();
    const auto found = digits.find(code);
    return found == digits.end() ? 2 : found->second;
}

// The sign is passed apart from the digit strings, so a zero `Decimal` (never negative) always
// renders without a minus.
std::string render(const Decimal& value, int fractionDigits, std::string_view code, std::string_view localeID) {
    const DigitStrings digits = CurrencyFormatTable::digitStrings(value, fractionDigits);
    return CurrencyFormatTable::format(digits.integerDigits, digits.fractionDigits, value.isNegative(), code, localeID);
}

// "< " and the smallest amount the currency can show, 10^-n.
std::string floorText(int fractionDigits, std::string_view code, std::string_view localeID) {
    // For 0 fraction digits the smallest unit is "1". For 3 it is "0" and "00" + "1", that is
    // 0.001.
    DigitStrings smallest{"1", ""};
    if (fractionDigits > 0) {
        smallest = {"0", std::string(static_cast<std::size_t>(fractionDigits - 1), '0') + "1"};
    }
    return "< " + CurrencyFormatTable::format(smallest.integerDigits, smallest.fractionDigits, false, code, localeID);
}

// The magnitude of a finite amount rounded half away from zero to n fraction digits on its shortest
// text; amounts the decimal type cannot hold are printed from their binary value.
DigitStrings roundedMagnitude(double amount, int fractionDigits) {
    // Only the magnitude is rounded, and callers add the sign. Shortest text yields none for, say,
    // 1e200, whose exponent 200 lies past the decimal type's 127, and the binary fallback takes
    // over.
    if (const auto decimal = Decimal::shortest(std::fabs(amount))) {
        return CurrencyFormatTable::digitStrings(decimal->rounded(fractionDigits, Decimal::Rounding::halfAwayFromZero),
                                                 fractionDigits);
    }
    return CurrencyFormatTable::detail::fixedPointDigits(amount, fractionDigits);
}

// Plain numbers: ASCII digits, "," between groups of three, "." before the fraction.
std::string groupedNumber(const DigitStrings& digits) {
    // Built once on first use. It has no currency code or symbols, and the sign is always false
    // because callers prefix it themselves.
    static const CurrencyFormatTable::LocaleRules plainNumbers{
        .digits = "", .decimal = ".", .group = ",", .grouping = {3, 3}, .minimumGroupingDigits = 1,
        .codeAffix = {}, .symbols = {}};
    return CurrencyFormatTable::format(digits.integerDigits, digits.fractionDigits, false, "", plainNumbers);
}

// Flooring rather than truncating keeps times before 1970 on the earlier millisecond: −0.5 ms
// becomes −1 ms, not 0.
UDate toUDate(TimePoint time) {
    return static_cast<UDate>(std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A function-local static, so the zone is created once, even with concurrent first calls, and
// lives until exit.
const icu::TimeZone& utc() {
    static const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("UTC"));
    return *zone;
}

// One shared formatter per month pattern: English, UTC. Formatting through a const formatter works
// on a copy of its calendar, so threads may share it.
std::unique_ptr<const icu::SimpleDateFormat> makeMonthFormatter(const char16_t* pattern) {
    // Returns null when ICU cannot build the pattern; `monthText` then yields an empty string
    // rather than failing.
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), posixLocale(), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    formatter->setTimeZone(utc());
    return formatter;
}

// Counts months from year 0 so an offset can cross years. For 2026-01-15 with offset −1, the count
// is 2026·12 + 1 − 1 − 1 = 24311, giving year 2025 and index 11, so December 2025.
std::string monthText(TimePoint date, int monthOffset, const icu::SimpleDateFormat* formatter, bool upperCase) {
    using namespace std::chrono;
    if (formatter == nullptr) {
        return {};
    }
    const year_month_day day{floor<days>(date)};
    const long long months = static_cast<long long>(static_cast<int>(day.year())) * 12 +
                             static_cast<long long>(static_cast<unsigned>(day.month())) - 1 + monthOffset;
    // Floor division, so that month −1 of a year is December of the year before.
    const long long yearNumber = months >= 0 ? months / 12 : -((-months + 11) / 12);
    // Always in 0…11 because `yearNumber` is a floor quotient. For months −1 the year is −1 and
    // the index is 11.
    const long long monthIndex = months - yearNumber * 12;
    // `year` holds only −32767…32767, so a far offset must be rejected before building the date.
    if (yearNumber < static_cast<int>(year::min()) || yearNumber > static_cast<int>(year::max())) {
        return {};
    }
    const sys_days first{year{static_cast<int>(yearNumber)} / month{static_cast<unsigned>(monthIndex + 1)} / 1};
    icu::UnicodeString text;
    // Days since the epoch times 86,400,000 ms is midnight UTC on the 1st. With the formatter in
    // UTC, that instant always falls in the intended month.
    formatter->format(static_cast<UDate>(first.time_since_epoch().count()) * 86'400'000.0, text);
    if (upperCase) {
        // Upper-casing in the POSIX locale keeps the result independent of the user's locale
        // rules.
        text.toUpper(posixLocale());
    }
    return utf8(text);
}

// Parses exactly `count` ASCII digits at `at`.
bool readDigits(std::string_view text, std::size_t& at, std::size_t count, int& value) noexcept {
    // The caller keeps `at` at or before the end, so the unsigned difference cannot wrap. At most
    // 4 digits are read, so `value` stays below 10,000.
    if (text.size() - at < count) {
        return false;
    }
    value = 0;
    for (std::size_t end = at + count; at < end; ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

bool readCharacter(std::string_view text, std::size_t& at, char upper) noexcept {
    // Case-insensitive: `upper` must be an uppercase ASCII letter, and 'T' also accepts 't'.
    if (at < text.size() && (text[at] == upper || text[at] == upper - 'A' + 'a')) {
        ++at;
        return true;
    }
    return false;
}

bool readSeparator(std::string_view text, std::size_t& at, char separator) noexcept {
    if (at < text.size() && text[at] == separator) {
        ++at;
        return true;
    }
    return false;
}

}  // namespace

// Created once on first use and shared by every month formatter and upper-casing call.
const icu::Locale& posixLocale() {
    static const icu::Locale locale("en_US_POSIX");
    return locale;
}

std::string money(double amount, std::string_view currencyCode, std::string_view localeID) {
    const int fractionDigits = currencyFractionDigits(currencyCode);
    // NaN and the infinities display as zero rather than failing.
    if (!std::isfinite(amount)) {
        amount = 0;
    }
    const std::optional<Decimal> decimal = Decimal::shortest(amount);
    // No decimal means the value is out of range. It is either huge (printed from binary), or so
    // tiny, like 1e-300, that a positive one shows the floor text and a negative one shows zero.
    if (!decimal) {
        if (std::fabs(amount) >= 1) {
            return CurrencyFormatTable::formatAmount(currencyCode, localeID, fractionDigits, amount);
        }
        if (amount > 0) {
            return floorText(fractionDigits, currencyCode, localeID);
        }
        return render(Decimal(), fractionDigits, currencyCode, localeID);
    }
    // 2.675 with 2 digits becomes 2.68, because the decimal is 2.675 and not the binary value just
    // below it.
    const Decimal rounded = decimal->rounded(fractionDigits, Decimal::Rounding::halfAwayFromZero);
    // 0.004 with 2 digits rounds to 0, so it reads "< " and 0.01. −0.004 also rounds to 0 but
    // falls through to plain zero.
    if (rounded.isZero() && !decimal->isZero() && !decimal->isNegative()) {
        return floorText(fractionDigits, currencyCode, localeID);
    }
    // A tiny negative amount rounds to a zero without sign.
    return render(rounded, fractionDigits, currencyCode, localeID);
}

std::string wholeMoney(double amount, std::string_view currencyCode, std::string_view localeID) {
    if (!std::isfinite(amount)) {
        amount = 0;
    }
    const std::optional<Decimal> decimal = Decimal::shortest(amount);
    if (!decimal) {
        // `std::floor` matches the decimal path's rounding down, so −0.5 becomes −1 on both paths.
        return CurrencyFormatTable::formatAmount(currencyCode, localeID, 0, std::floor(amount));
    }
    return render(decimal->rounded(0, Decimal::Rounding::down), 0, currencyCode, localeID);
}

std::string rate(double amountPerDay, std::string_view currencyCode, std::string_view localeID) {
    // NaN fails this test too and gets the dash.
    if (amountPerDay > 0) {
        return money(amountPerDay, currencyCode, localeID) + " / day";
    }
    return "\u2014";
}

HeroParts heroParts(double amount) {
    if (!std::isfinite(amount)) {
        amount = 0;
    }
    const bool negative = amount < 0;
    // 1.7e308 times 100 overflows to infinity, so such amounts yield zero parts that keep only the
    // sign.
    if (!std::isfinite(std::fabs(amount) * 100)) {
        return {negative ? "-0" : "0", "00"};
    }
    // The same rounding as `money` with two fraction digits, so the hero figure and the list agree.
    const DigitStrings digits = roundedMagnitude(amount, 2);
    // The sign comes from the unrounded amount, so −0.001 gives "-0" and "00". The fraction is
    // left out of grouping and returned as the cents.
    return {(negative ? "-" : "") + groupedNumber({digits.integerDigits, ""}), digits.fractionDigits};
}

std::string monthTitle(TimePoint date, int monthOffset) {
    // Each pattern's formatter is built on the first call of its function and then shared.
    static const auto formatter = makeMonthFormatter(u"MMM yyyy");
    return monthText(date, monthOffset, formatter.get(), true);
}

std::string longMonthTitle(TimePoint date, int monthOffset) {
    static const auto formatter = makeMonthFormatter(u"MMMM yyyy");
    return monthText(date, monthOffset, formatter.get(), true);
}

std::string monthName(TimePoint date, int monthOffset) {
    static const auto formatter = makeMonthFormatter(u"MMMM");
    return monthText(date, monthOffset, formatter.get(), false);
}

std::string dayAndTime(TimePoint date, TimePoint now, const icu::TimeZone& timeZone, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar owns the cloned zone. `status` threads through both creations, and ICU calls do
    // nothing once it holds a failure.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(timeZone.clone(), locale, status));
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !calendar || !generator) {
        return {};
    }
    calendar->setTime(toUDate(date), status);
    // Julian day numbers are compared in the given zone, so "today" means the same calendar day
    // there, not in UTC.
    const int32_t dateDay = calendar->get(UCAL_JULIAN_DAY, status);
    calendar->setTime(toUDate(now), status);
    const bool today = dateDay == calendar->get(UCAL_JULIAN_DAY, status);

    // j: the locale's hour with its (abbreviated) day-period marker; z: the zone's short specific name.
    const icu::UnicodeString pattern = generator->getBestPattern(today ? u"jmz" : u"EEEMMMdjmz", status);
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status)) {
        return {};
    }
    // The formatter takes ownership, so the pointer is released to avoid a double delete. The
    // adopted calendar carries the zone the text is printed in.
    formatter.adoptCalendar(calendar.release());
    icu::UnicodeString text;
    formatter.format(toUDate(date), text);
    return (today ? "today at " : "") + utf8(text);
}

std::optional<TimePoint> parseISO8601(std::string_view text) noexcept {
    using namespace std::chrono;
    std::size_t at = 0;
    int yearNumber = 0, monthNumber = 0, dayNumber = 0, hour = 0, minute = 0, second = 0;
    // The fixed layout is YYYY-MM-DDTHH:MM:SS. Each reader advances `at` past what it matched, and
    // the first failure ends the parse.
    if (!readDigits(text, at, 4, yearNumber) || !readSeparator(text, at, '-') || !readDigits(text, at, 2, monthNumber) ||
        !readSeparator(text, at, '-') || !readDigits(text, at, 2, dayNumber) || !readCharacter(text, at, 'T') ||
        !readDigits(text, at, 2, hour) || !readSeparator(text, at, ':') || !readDigits(text, at, 2, minute) ||
        !readSeparator(text, at, ':') || !readDigits(text, at, 2, second)) {
        return std::nullopt;
    }
    long long nanoseconds = 0;
    if (readSeparator(text, at, '.')) {
        const std::size_t first = at;
        // The first fraction digit is worth 10^8 ns, so ".123" gives 123,000,000. After nine
        // digits `scale` reaches 0.
        long long scale = 100'000'000;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            nanoseconds += (text[at] - '0') * scale;  // digits past nanoseconds add nothing
            scale /= 10;
        }
        if (at == first) {
            return std::nullopt;
        }
    }
    int offsetSeconds = 0;
    if (!readCharacter(text, at, 'Z')) {
        const bool ahead = readSeparator(text, at, '+');
        if (!ahead && !readSeparator(text, at, '-')) {
            return std::nullopt;
        }
        int offsetHours = 0, offsetMinutes = 0;
        if (!readDigits(text, at, 2, offsetHours) || !readSeparator(text, at, ':') ||
            !readDigits(text, at, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // "+01:00" gives 3600, which is subtracted below, so 10:00+01:00 becomes 09:00 UTC.
        offsetSeconds = (ahead ? 1 : -1) * (offsetHours * 3600 + offsetMinutes * 60);
    }
    // Second 60 is a leap second; it counts as the first second of the next minute.
    const year_month_day calendarDate{year{yearNumber}, month{static_cast<unsigned>(monthNumber)},
                                      day{static_cast<unsigned>(dayNumber)}};
    // Trailing text and impossible dates such as February 30 are refused here.
    if (at != text.size() || !calendarDate.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    const long long seconds = static_cast<long long>(sys_days(calendarDate).time_since_epoch().count()) * 86'400 +
                              hour * 3600 + minute * 60 + second - offsetSeconds;
    // The clock counts nanoseconds in 64 bits: about 292 years either side of 1970.
    constexpr long long limit = std::numeric_limits<TimePoint::rep>::max() / 1'000'000'000 - 1;
    // The bound keeps one spare second so adding the fraction, which is under a second, cannot
    // overflow.
    if (seconds > limit || seconds < -limit) {
        return std::nullopt;
    }
    return TimePoint(duration_cast<TimePoint::duration>(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

std::string age(std::optional<TimePoint> date, TimePoint now) {
    if (!date) {
        return "never";
    }
    // now − date in nanoseconds, saturated: two far-apart times must not overflow.
    TimePoint::rep elapsed = 0;
    // The GCC/Clang builtin reports overflow instead of wrapping. A saturated value still lands in
    // the days bucket.
    if (__builtin_sub_overflow(now.time_since_epoch().count(), date->time_since_epoch().count(), &elapsed)) {
        elapsed = now > *date ? std::numeric_limits<TimePoint::rep>::max() : std::numeric_limits<TimePoint::rep>::min();
    }
    // The cast truncates toward zero, so 59 s and any future date give 0 or less, which reads
    // "just now".
    const long long minutes = std::chrono::duration_cast<std::chrono::minutes>(TimePoint::duration(elapsed)).count();
    if (minutes <= 0) {
        return "just now";
    }
    // 90 minutes reads "1h ago", and 3000 minutes reads "2d ago" (3000 / 1440 = 2).
    if (minutes <= 59) {
        return decimalText(minutes) + "m ago";
    }
    if (minutes <= 1439) {
        return decimalText(minutes / 60) + "h ago";
    }
    return decimalText(minutes / 1440) + "d ago";
}

std::optional<std::string> asOfText(const std::optional<std::string>& isoText, TimePoint now) {
    if (!isoText) {
        return std::nullopt;
    }
    const std::optional<TimePoint> date = parseISO8601(*isoText);
    // Unparsable text yields none rather than "as of never".
    if (!date) {
        return std::nullopt;
    }
    return "as of " + age(date, now);
}

std::string decimalNumber(bool fourDigits, double value) {
    const int fractionDigits = fourDigits ? 4 : 2;
    if (!std::isfinite(value)) {
        // What a fixed-point conversion prints for them.
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }
    const DigitStrings digits = roundedMagnitude(value, fractionDigits);
    // The minus is shown only if some shown digit is non-zero, so −0.001 with 2 digits prints
    // without a sign.
    const bool showsNonZero = (digits.integerDigits + digits.fractionDigits).find_first_not_of('0') != std::string::npos;
    return (value < 0 && showsNonZero ? "-" : "") + groupedNumber(digits);
}

}  // namespace outlayer::Formatters
