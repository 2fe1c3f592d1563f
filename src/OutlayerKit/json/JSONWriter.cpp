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

void writeNumber(double x, std::string& out) {
    if (!std::isfinite(x)) {
        out.append("null");
        return;
    }
    char buffer[32];
    out.append(buffer, formatNumber(x, buffer));
}

void writeQuoted(const std::string& text, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        run = p + 1;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(escape, 6);
            }
        }
    }
    out.append(run, static_cast<std::size_t>(end - run));
    out.push_back('"');
}

}  // namespace

std::string jsonNumberText(double number) {
    char buffer[32];
    return std::string(buffer, formatNumber(number, buffer));
}

void serializeJSON(const JSONValue& value, std::string& out) {
    switch (value.kind()) {
        case JSONValue::Kind::boolean:
            out.append(*value.boolValue() ? "true" : "false");
            return;
        case JSONValue::Kind::number:
            writeNumber(*value.numberValue(), out);
            return;
        case JSONValue::Kind::string:
            writeQuoted(*value.stringValue(), out);
            return;
        case JSONValue::Kind::array: {
            out.push_back('[');
            bool first = true;
            for (const JSONValue& element : *value.arrayValue()) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                serializeJSON(element, out);
            }
            out.push_back(']');
            return;
        }
        case JSONValue::Kind::object: {
            out.push_back('{');
            bool first = true;
            for (const JSONMember& member : *value.objectValue()) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                writeQuoted(member.key, out);
                out.push_back(':');
                serializeJSON(member.value, out);
            }
            out.push_back('}');
            return;
        }
        case JSONValue::Kind::null:
            out.append("null");
            return;
    }
}

}  // namespace outlayer
