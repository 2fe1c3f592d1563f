#include "OutlayerKit/storage/InternetDateTime.h"

#include "OutlayerKit/text/Decimal.h"

namespace outlayer::InternetDateTime {

namespace {

using namespace std::chrono;

void appendDigits(std::string& out, long long value, int width) {
    const std::string digits = decimal(value);
    for (auto length = static_cast<int>(digits.size()); length < width; ++length) {
        out.push_back('0');
    }
    out += digits;
}

std::string formatSeconds(sys_seconds seconds) {
    const sys_days day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss<std::chrono::seconds> clock(seconds - day);
    std::string out;
    appendDigits(out, static_cast<int>(date.year()), 4);
    out.push_back('-');
    appendDigits(out, static_cast<unsigned>(date.month()), 2);
    out.push_back('-');
    appendDigits(out, static_cast<unsigned>(date.day()), 2);
    out.push_back('T');
    appendDigits(out, clock.hours().count(), 2);
    out.push_back(':');
    appendDigits(out, clock.minutes().count(), 2);
    out.push_back(':');
    appendDigits(out, clock.seconds().count(), 2);
    return out;
}

// Exactly `width` ASCII digits at `text[at]`.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t width) {
    if (at + width > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "YYYY-MM-DDTHH:MM:SS" at the start of the text.
std::optional<sys_seconds> parseSeconds(std::string_view text) {
    constexpr std::size_t length = 19;
    if (text.size() < length || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    if (!date.ok()) {
        return std::nullopt;
    }
    return sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s);
}

// Whether the instant fits the clock's range, so that converting it cannot overflow.
bool representable(sys_seconds seconds) {
    const auto limit = duration_cast<std::chrono::seconds>(system_clock::duration::max()) - std::chrono::seconds(1);
    return seconds.time_since_epoch() < limit && seconds.time_since_epoch() > -limit;
}

}  // namespace

std::string format(Time time) {
    std::string out = formatSeconds(floor<seconds>(time));
    out.push_back('Z');
    return out;
}

std::optional<Time> parse(std::string_view text) {
    if (text.size() != 20 || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto seconds = parseSeconds(text);
    if (!seconds || !representable(*seconds)) {
        return std::nullopt;
    }
    return time_point_cast<system_clock::duration>(*seconds);
}

std::string formatPrecise(Time time) {
    const auto whole = floor<seconds>(time);
    std::string out = formatSeconds(whole);
    out.push_back('.');
    appendDigits(out, duration_cast<nanoseconds>(time - whole).count(), 9);
    out.push_back('Z');
    return out;
}

std::optional<Time> parsePrecise(std::string_view text) {
    if (text.size() != 30 || text[19] != '.' || text[29] != 'Z') {
        return std::nullopt;
    }
    const auto seconds = parseSeconds(text);
    const auto high = digits(text, 20, 4), low = digits(text, 24, 5);
    if (!seconds || !high || !low || !representable(*seconds)) {
        return std::nullopt;
    }
    const nanoseconds fraction(static_cast<long long>(*high) * 100000 + *low);
    return time_point_cast<system_clock::duration>(*seconds) + duration_cast<system_clock::duration>(fraction);
}

}  // namespace outlayer::InternetDateTime
