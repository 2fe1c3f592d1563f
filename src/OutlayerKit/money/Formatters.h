#pragma once

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Every money, rate, month, time and age text. Money is rounded in decimal arithmetic on the amount's
// shortest text and rendered by the currency format table, so it never depends on the system's
// locale; month titles are English and UTC; only `dayAndTime` follows the user's locale and zone.
namespace outlayer::Formatters {

using TimePoint = std::chrono::system_clock::time_point;

// The display locale used when none is given.
inline constexpr std::string_view defaultLocaleID = "en-US";

// "en_US_POSIX": the fixed locale of the month texts.
const icu::Locale& posixLocale();

// A large amount split so that the cents can be drawn small.
struct HeroParts {
    std::string dollars;  // whole units, "," between groups of three, "-" in front for a negative amount
    std::string cents;    // always two digits

    friend bool operator==(const HeroParts&, const HeroParts&) = default;
};

// The amount with the currency's fraction digits (2 when the table has none), rounded half away from
// zero. A positive amount that rounds to 0 reads "< " and the smallest unit; a negative one plain
// zero. NaN and the infinities show as zero.
std::string money(double amount, std::string_view currencyCode = "USD", std::string_view localeID = defaultLocaleID);

// The amount rounded down to whole units (towards negative infinity), without fraction digits.
std::string wholeMoney(double amount, std::string_view currencyCode = "USD",
                       std::string_view localeID = defaultLocaleID);

// `money` followed by " / day"; "—" for an amount that is not above 0.
std::string rate(double amountPerDay, std::string_view currencyCode, std::string_view localeID);

// Whole units and cents of the amount rounded to cents exactly as `money` rounds it (so both show the
// same cents); "0" (or "-0") and "00" when the amount in cents is beyond the double range.
HeroParts heroParts(double amount);

// The month `monthOffset` months from the date's month (UTC): "MMM yyyy" upper-cased (JAN 2026),
// "MMMM yyyy" upper-cased (JANUARY 2026), and the month's name alone (January). Empty when that month
// lies outside the calendar's range.
std::string monthTitle(TimePoint date, int monthOffset);
std::string longMonthTitle(TimePoint date, int monthOffset);
std::string monthName(TimePoint date, int monthOffset);

// "today at " and the time with its zone's short name when the date falls on now's day in the zone;
// otherwise weekday, month, day, time and zone, in the locale's order. The locale defaults to ICU's
// default locale (the user's, set by the application at start).
std::string dayAndTime(TimePoint date, TimePoint now, const icu::TimeZone& timeZone,
                       const icu::Locale& locale = icu::Locale::getDefault());

// An RFC 3339 date-time ("2026-01-15T10:00:00Z", "2026-01-15T10:00:00.123+01:00"), with or without
// fractional seconds; none for any other text or a time the clock cannot hold. Never throws.
std::optional<TimePoint> parseISO8601(std::string_view text) noexcept;

// "never", "just now", or whole minutes, hours or days followed by "m ago", "h ago" or "d ago".
std::string age(std::optional<TimePoint> date, TimePoint now = std::chrono::system_clock::now());

// "as of " and the age of the time in the text; none when the text is absent or not a date-time.
std::optional<std::string> asOfText(const std::optional<std::string>& isoText,
                                    TimePoint now = std::chrono::system_clock::now());

// The value with 2 fraction digits (4 with `fourDigits`), rounded half away from zero, "," between
// groups of three; NaN and the infinities as "nan", "inf" and "-inf".
std::string decimalNumber(bool fourDigits, double value);

}  // namespace outlayer::Formatters
