#include "OutlayerKit/json/JSONWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace outlayer {

namespace {

constexpr double kTwoTo53 = 9007199254740992.0;

// Writes the number's text into `buffer`, returning its length. 32 bytes is enough for every double.
std::size_t formatNumber(double x, char* buffer) {
    if (std::isnan(x)) {
        std::memcpy(buffer, "NaN", 3);
        return 3;
    }
    if (std::isinf(x)) {
        if (x > 0) {
            std::memcpy(buffer, "Infinity", 8);
            return 8;
        }
        std::memcpy(buffer, "-Infinity", 9);
        return 9;
    }
    if (std::fabs(x) < kTwoTo53 && std::trunc(x) == x) {
        const auto integer = static_cast<std::int64_t>(x);  // -0 becomes 0
        const auto result = std::to_chars(buffer, buffer + 32, integer);
        return static_cast<std::size_t>(result.ptr - buffer);
    }

    // Shortest round-trip digits, as d.ddde±x, then laid out by ECMAScript's rules.
    std::array<char, 40> scientific{};
    const auto sci = std::to_chars(scientific.data(), scientific.data() + scientific.size(), x,
                                   std::chars_format::scientific);
    const char* s = scientific.data();
    const char* sEnd = sci.ptr;
    const bool negative = *s == '-';
    if (negative) {
        ++s;
    }
    std::array<char, 20> digits{};
    int k = 0;
    for (; s != sEnd && *s != 'e'; ++s) {
        if (*s != '.') {
            digits[static_cast<std::size_t>(k++)] = *s;
        }
    }
    while (k > 1 && digits[static_cast<std::size_t>(k - 1)] == '0') {
        --k;
    }
    ++s;  // 'e'
    int exponent = 0;
    const bool negativeExponent = *s == '-';
    if (*s == '+' || *s == '-') {
        ++s;
    }
    std::from_chars(s, sEnd, exponent);
    if (negativeExponent) {
        exponent = -exponent;
    }
    const int n = exponent + 1;  // the magnitude is 0.d1...dk × 10^n

    char* out = buffer;
    if (negative) {
        *out++ = '-';
    }
    const auto put = [&out](const char* from, int count) {
        std::memcpy(out, from, static_cast<std::size_t>(count));
        out += count;
    };
    if (k <= n && n <= 21) {
        put(digits.data(), k);
        for (int i = 0; i < n - k; ++i) {
            *out++ = '0';
        }
    } else if (0 < n && n <= 21) {
        put(digits.data(), n);
        *out++ = '.';
        put(digits.data() + n, k - n);
    } else if (-6 < n && n <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -n; ++i) {
            *out++ = '0';
        }
        put(digits.data(), k);
    } else {
        *out++ = digits[0];
        if (k >= 2) {
            *out++ = '.';
            put(digits.data() + 1, k - 1);
        }
        *out++ = 'e';
        *out++ = n - 1 >= 0 ? '+' : '-';
        const auto result = std::to_chars(out, buffer + 32, std::abs(n - 1));
        out = result.ptr;
    }
    return static_cast<std::size_t>(out - buffer);
}

// The writer fills either an ordinary string or wiping bytes (a vault's plaintext).
void put(std::string& out, const char* data, std::size_t length) { out.append(data, length); }
void put(std::string& out, char c) { out.push_back(c); }
void put(SecretBytes& out, const char* data, std::size_t length) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + length);
}
template <typename Out>
void put(Out& out, std::string_view text) {
    put(out, text.data(), text.size());
}
template <typename Out>
void put(Out& out, char c) {
    put(out, &c, 1);
}

template <typename Out>
void writeNumber(double x, Out& out) {
    if (!std::isfinite(x)) {
        put(out, "null");
        return;
    }
    char buffer[32];
    put(out, buffer, formatNumber(x, buffer));
}

template <typename Out>
void writeQuoted(const std::string& text, Out& out) {
    static constexpr char hex[] = "0123456789abcdef";
    put(out, '"');
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        put(out, run, static_cast<std::size_t>(p - run));
        run = p + 1;
        switch (c) {
            case '"': put(out, "\\\""); break;
            case '\\': put(out, "\\\\"); break;
            case '\b': put(out, "\\b"); break;
            case '\t': put(out, "\\t"); break;
            case '\n': put(out, "\\n"); break;
            case '\f': put(out, "\\f"); break;
            case '\r': put(out, "\\r"); break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                put(out, escape, 6);
            }
        }
    }
    put(out, run, static_cast<std::size_t>(end - run));
    put(out, '"');
}

}  // namespace

std::string jsonNumberText(double number) {
    char buffer[32];
    return std::string(buffer, formatNumber(number, buffer));
}

namespace {

template <typename Out>
void writeValue(const JSONValue& value, Out& out) {
    switch (value.kind()) {
        case JSONValue::Kind::boolean:
            put(out, *value.boolValue() ? "true" : "false");
            return;
        case JSONValue::Kind::number:
            writeNumber(*value.numberValue(), out);
            return;
        case JSONValue::Kind::string:
            writeQuoted(*value.stringValue(), out);
            return;
        case JSONValue::Kind::array: {
            put(out, '[');
            bool first = true;
            for (const JSONValue& element : *value.arrayValue()) {
                if (!first) {
                    put(out, ',');
                }
                first = false;
                writeValue(element, out);
            }
            put(out, ']');
            return;
        }
        case JSONValue::Kind::object: {
            put(out, '{');
            bool first = true;
            for (const JSONMember& member : *value.objectValue()) {
                if (!first) {
                    put(out, ',');
                }
                first = false;
                writeQuoted(member.key, out);
                put(out, ':');
                writeValue(member.value, out);
            }
            put(out, '}');
            return;
        }
        case JSONValue::Kind::null:
            put(out, "null");
            return;
    }
}

}  // namespace

void serializeJSON(const JSONValue& value, std::string& out) { writeValue(value, out); }

void serializeJSON(const JSONValue& value, SecretBytes& out) { writeValue(value, out); }

}  // namespace outlayer
