#pragma once

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace outlayer::test {

using TimePoint = std::chrono::system_clock::time_point;

// "2024-03-10T03:00:00-04:00", "2024-03-10T07:00:00Z" or "2024-03-10T07:00:00.000000001Z" (the
// fraction in nanoseconds, nine digits): tables read as wall times with their offsets.
inline TimePoint at(std::string_view text) {
    const auto number = [&](std::size_t from, std::size_t length) {
        int value = 0;
        const auto [end, error] = std::from_chars(text.data() + from, text.data() + from + length, value);
        if (error != std::errc{} || end != text.data() + from + length) {
            throw std::invalid_argument("bad time text: " + std::string(text));
        }
        return value;
    };
    if (text.size() < 20 || text[4] != '-' || text[10] != 'T') {
        throw std::invalid_argument("bad time text: " + std::string(text));
    }
    using namespace std::chrono;
    const year_month_day date{year{number(0, 4)}, month{unsigned(number(5, 2))}, day{unsigned(number(8, 2))}};
    TimePoint time = sys_days{date} + hours{number(11, 2)} + minutes{number(14, 2)} + seconds{number(17, 2)};
    std::size_t rest = 19;
    if (text[rest] == '.') {
        time += nanoseconds{number(rest + 1, 9)};
        rest += 10;
    }
    if (text.substr(rest) == "Z") {
        return time;
    }
    if (text.size() != rest + 6 || (text[rest] != '+' && text[rest] != '-')) {
        throw std::invalid_argument("bad time text: " + std::string(text));
    }
    const minutes offset = hours{number(rest + 1, 2)} + minutes{number(rest + 4, 2)};
    return text[rest] == '+' ? time - offset : time + offset;
}

// UTC text for failure messages and comparisons: "2024-03-10T07:00:00Z", "none" when empty.
inline std::string utcText(std::optional<TimePoint> time) {
    if (!time) {
        return "none";
    }
    using namespace std::chrono;
    const sys_days day = floor<days>(*time);
    const year_month_day date{day};
    const hh_mm_ss<nanoseconds> clock{*time - day};
    const auto two = [](long value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    std::string text = std::to_string(int(date.year())) + "-" + two(unsigned(date.month())) + "-" +
                       two(unsigned(date.day())) + "T" + two(clock.hours().count()) + ":" +
                       two(clock.minutes().count()) + ":" + two(clock.seconds().count());
    if (clock.subseconds().count() != 0) {
        const std::string fraction = std::to_string(clock.subseconds().count());
        text += "." + std::string(9 - fraction.size(), '0') + fraction;
    }
    return text + "Z";
}

// A Gregorian calendar in the named zone, as the user's calendar would be there.
inline std::unique_ptr<icu::Calendar> calendarIn(const char* zone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> timeZone(icu::TimeZone::createTimeZone(zone));
    icu::UnicodeString id;
    if (timeZone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
        throw std::invalid_argument(std::string("unknown time zone ") + zone);
    }
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(timeZone.release(), icu::Locale("en_US"), status));
    if (U_FAILURE(status)) {
        throw std::runtime_error("no calendar");
    }
    return calendar;
}

}  // namespace outlayer::test
