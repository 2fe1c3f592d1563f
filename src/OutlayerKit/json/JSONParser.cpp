#include "OutlayerKit/json/JSONParser.h"

#include "OutlayerKit/text/UnicodeText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

namespace outlayer {

JSONValue parseJSON(std::string_view data) { return JSONParser::parse(data); }

namespace {

[[noreturn]] void fail(const char* message) { throw JSONParseError(message); }

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void appendUTF8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// One bit (the top bit of the byte) for each byte of the little-endian word that a string scan must
// look at: a quotation mark, a backslash, a byte below 0x20 and, until the first one was seen, a byte
// of a multi-byte sequence.
std::uint64_t attentionMask(std::uint64_t word, bool nonASCIISeen) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const auto zeroBytes = [](std::uint64_t v) { return ~(((v & low7) + low7) | v | low7); };
    const std::uint64_t quote = zeroBytes(word ^ (ones * '"'));
    const std::uint64_t backslash = zeroBytes(word ^ (ones * '\\'));
    const std::uint64_t control = zeroBytes(word & (ones * 0xE0));
    const std::uint64_t high = nonASCIISeen ? 0 : word & ~low7;
    return quote | backslash | control | high;
}

}  // namespace

class JSONParser::Impl {
public:
    Impl(std::string_view data)
        : p_(reinterpret_cast<const unsigned char*>(data.data())), end_(p_ + data.size()) {}

    JSONValue document() {
        JSONValue value;
        parseValue(value, 0);
        skipWhitespace();
        if (p_ != end_) {
            fail("trailing data after JSON value");
        }
        return value;
    }

private:
    void skipWhitespace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    void require(unsigned char expected) {
        if (p_ == end_ || *p_ != expected) {
            switch (expected) {
                case ':': fail("expected ':'");
                case '\\': fail("expected '\\'");
                case 'u': fail("expected 'u'");
                default: fail("expected character");
            }
        }
        ++p_;
    }

    void literal(const char* word, const char* message) {
        for (const char* w = word; *w != '\0'; ++w) {
            if (p_ == end_ || *p_ != static_cast<unsigned char>(*w)) {
                fail(message);
            }
            ++p_;
        }
    }

    // Parses one value into `slot`. Containers are built aside and moved in at the end, since their
    // elements grow the shared stacks that `slot` may live in.
    void parseValue(JSONValue& slot, int depth) {
        skipWhitespace();
        if (p_ == end_) {
            fail("unexpected end of input");
        }
        auto& storage = JSONParser::storage(slot);
        switch (*p_) {
            case '"': parseString(storage.emplace<std::string>()); return;
            case '[': storage = parseArray(depth + 1); return;
            case '{': storage = parseObject(depth + 1); return;
            case 't': literal("true", "expected literal 'true'"); storage = true; return;
            case 'f': literal("false", "expected literal 'false'"); storage = false; return;
            case 'n': literal("null", "expected literal 'null'"); storage = nullptr; return;
            default: storage = parseNumber(); return;
        }
    }

    // Whether the value about to be parsed is an array or an object (after whitespace).
    bool containerAhead() {
        skipWhitespace();
        return p_ != end_ && (*p_ == '[' || *p_ == '{');
    }

    static void checkDepth(int depth) {
        if (depth > kJSONMaximumDepth) {
            throw JSONParseError(std::string(JSONParser::tooDeepMessage));
        }
    }

    JSONValue::Array parseArray(int depth) {
        checkDepth(depth);
        ++p_;
        skipWhitespace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return {};
        }
        // Elements gather on a stack shared by all levels, then move into an array of exact size.
        const std::size_t base = values_.size();
        while (true) {
            if (containerAhead()) {
                JSONValue element;
                parseValue(element, depth);
                values_.push_back(std::move(element));
            } else {
                parseValue(values_.emplace_back(), depth);
            }
            skipWhitespace();
            if (p_ == end_) {
                fail("unterminated array");
            }
            const unsigned char c = *p_++;
            if (c == ']') {
                break;
            }
            if (c != ',') {
                fail("expected ',' or ']'");
            }
        }
        const auto first = values_.begin() + static_cast<std::ptrdiff_t>(base);
        JSONValue::Array elements(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
        values_.erase(first, values_.end());
        return elements;
    }

    JSONObject parseObject(int depth) {
        checkDepth(depth);
        ++p_;
        skipWhitespace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return JSONObject();
        }
        const std::size_t base = members_.size();
        KeyIndex keys;
        while (true) {
            skipWhitespace();
            if (p_ == end_ || *p_ != '"') {
                fail("expected string key");
            }
            const std::size_t index = members_.size();
            parseString(members_.emplace_back().key);
            skipWhitespace();
            require(':');
            if (containerAhead()) {
                JSONValue value;
                parseValue(value, depth);
                members_[index].value = std::move(value);
            } else {
                parseValue(members_[index].value, depth);
            }
            mergeRepeatedKey(base, index, keys);
            skipWhitespace();
            if (p_ == end_) {
                fail("unterminated object");
            }
            const unsigned char c = *p_++;
            if (c == '}') {
                break;
            }
            if (c != ',') {
                fail("expected ',' or '}'");
            }
        }
        const auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
        std::vector<JSONMember> pairs(std::make_move_iterator(first), std::make_move_iterator(members_.end()));
        members_.erase(first, members_.end());
        return JSONParser::makeObject(std::move(pairs));
    }

    // Where an object's earlier keys are, by the hash of their canonical form (member index minus the
    // object's base). Filled only once an object has `kScannedKeys` members.
    using KeyIndex = std::unordered_multimap<std::size_t, std::size_t>;
    // Up to this many members a scan is cheaper than hashing every key.
    static constexpr std::size_t kScannedKeys = 16;

    // A key seen before in this object keeps its first place and takes the new value. Large objects
    // find earlier keys through their hashes, so that n keys cost n lookups rather than n² comparisons
    // (objects relayed from providers are outside input).
    void mergeRepeatedKey(std::size_t base, std::size_t index, KeyIndex& keys) {
        const std::string& key = members_[index].key;
        if (index - base < kScannedKeys) {
            for (std::size_t i = base; i < index; ++i) {
                if (mightBeEqual(members_[i].key, key) && UnicodeText::canonicallyEqual(members_[i].key, key)) {
                    merge(i, index);
                    return;
                }
            }
            return;
        }
        if (keys.empty()) {
            keys.reserve(2 * kScannedKeys);
            for (std::size_t i = base; i < index; ++i) {
                keys.emplace(canonicalHash(members_[i].key), i - base);
            }
        }
        const std::size_t hash = canonicalHash(key);
        const auto [first, last] = keys.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (UnicodeText::canonicallyEqual(members_[base + it->second].key, key)) {
                merge(base + it->second, index);
                return;
            }
        }
        keys.emplace(hash, index - base);
    }

    // Keys that start with two different ASCII bytes differ: the common case, decided without ICU.
    static bool mightBeEqual(const std::string& a, const std::string& b) {
        return a.empty() || b.empty() || a[0] == b[0] ||
               ((static_cast<unsigned char>(a[0]) | static_cast<unsigned char>(b[0])) & 0x80) != 0;
    }

    // Equal under canonical equivalence means equal in Normalization Form C; ASCII text is its own.
    static std::size_t canonicalHash(const std::string& key) {
        if (UnicodeText::isASCII(key)) {
            return std::hash<std::string_view>{}(key);
        }
        return std::hash<std::string>{}(UnicodeText::nfc(key));
    }

    // The member at `later` (the last one) gives its value to the one at `earlier` and goes.
    void merge(std::size_t earlier, std::size_t later) {
        members_[earlier].value = std::move(members_[later].value);
        members_.pop_back();
    }

    // Reads a string (the opening quotation mark is at the position) into `out`.
    void parseString(std::string& out) {
        ++p_;  // opening quotation mark
        const unsigned char* start = p_;
        bool nonASCII = false;
        // Fast path: a run of plain bytes ended by the closing quote, with no escape.
        while (true) {
            while (end_ - p_ >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p_, 8);
                const std::uint64_t attention = attentionMask(word, nonASCII);
                if (attention != 0) {
                    p_ += std::countr_zero(attention) / 8;
                    break;
                }
                p_ += 8;
            }
            if (p_ == end_) {
                fail("unterminated string");
            }
            const unsigned char b = *p_;
            if (b == '"') {
                out.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
                ++p_;
                if (nonASCII && !UnicodeText::isValidUTF8(out)) {
                    fail("invalid UTF-8 in string");
                }
                return;
            }
            if (b == '\\') {
                break;
            }
            if (b < 0x20) {
                fail("unescaped control character in string");
            }
            if (b >= 0x80) {
                nonASCII = true;
            }
            ++p_;
        }
        std::string& buffer = out;
        buffer.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
        while (true) {
            if (p_ == end_) {
                fail("unterminated string");
            }
            const unsigned char b = *p_++;
            if (b == '"') {
                break;
            }
            if (b == '\\') {
                appendEscape(buffer);
                continue;
            }
            if (b < 0x20) {
                fail("unescaped control character in string");
            }
            if (b >= 0x80) {
                nonASCII = true;
            }
            buffer.push_back(static_cast<char>(b));
        }
        if (nonASCII && !UnicodeText::isValidUTF8(buffer)) {
            fail("invalid UTF-8 in string");
        }
    }

    void appendEscape(std::string& buffer) {
        if (p_ == end_) {
            fail("unterminated escape");
        }
        const unsigned char c = *p_++;
        switch (c) {
            case '"': buffer.push_back('"'); return;
            case '\\': buffer.push_back('\\'); return;
            case '/': buffer.push_back('/'); return;
            case 'b': buffer.push_back('\b'); return;
            case 'f': buffer.push_back('\f'); return;
            case 'n': buffer.push_back('\n'); return;
            case 'r': buffer.push_back('\r'); return;
            case 't': buffer.push_back('\t'); return;
            case 'u': appendUnicodeEscape(buffer); return;
            default: fail("invalid escape character");
        }
    }

    std::uint32_t readHexUnit() {
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ == end_) {
                fail("truncated \\u escape");
            }
            const int digit = hexValue(*p_++);
            if (digit < 0) {
                fail("invalid hex digit in \\u escape");
            }
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        return unit;
    }

    void appendUnicodeEscape(std::string& buffer) {
        const std::uint32_t unit = readHexUnit();
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            fail("unpaired UTF-16 surrogate");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            require('\\');
            require('u');
            const std::uint32_t low = readHexUnit();
            if (low < 0xDC00 || low > 0xDFFF) {
                fail("unpaired UTF-16 surrogate");
            }
            appendUTF8(buffer, 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00));
            return;
        }
        appendUTF8(buffer, unit);
    }

    double parseNumber() {
        const unsigned char* start = p_;
        const bool negative = p_ != end_ && *p_ == '-';
        if (negative) {
            ++p_;
        }
        if (p_ == end_ || !isDigit(*p_)) {
            fail("invalid number");
        }
        const unsigned char* integerStart = p_;
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && isDigit(*p_)) {
                ++p_;
            }
        }
        const unsigned char* integerEnd = p_;
        bool simple = true;
        if (p_ != end_ && *p_ == '.') {
            simple = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) {
                fail("invalid number: digit expected after '.'");
            }
            while (p_ != end_ && isDigit(*p_)) {
                ++p_;
            }
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            simple = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            if (p_ == end_ || !isDigit(*p_)) {
                fail("invalid number: digit expected in exponent");
            }
            while (p_ != end_ && isDigit(*p_)) {
                ++p_;
            }
        }
        // Integers of up to 15 digits are exact as doubles: no conversion routine needed.
        if (simple && integerEnd - integerStart <= 15) {
            std::uint64_t magnitude = 0;
            for (const unsigned char* d = integerStart; d != integerEnd; ++d) {
                magnitude = magnitude * 10 + static_cast<std::uint64_t>(*d - '0');
            }
            const double value = static_cast<double>(magnitude);
            return negative ? -value : value;
        }
        return convertNumber(start, p_);
    }

    // Locale-independent conversion to the nearest double. A magnitude too large for a double is
    // refused rather than turned into infinity, which JSON cannot carry and the writer would turn into
    // null; a magnitude too small becomes zero of the same sign, the nearest double.
    static double convertNumber(const unsigned char* first, const unsigned char* last) {
        const char* begin = reinterpret_cast<const char*>(first);
        const char* end = reinterpret_cast<const char*>(last);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
        if (ec == std::errc() && ptr == end) {
            return value;
        }
        if (ec == std::errc::result_out_of_range && ptr == end && !overflows(begin, end)) {
            return *begin == '-' ? -0.0 : 0.0;
        }
        fail("invalid number literal");
    }

    // For a grammatical number text out of double range: whether its magnitude is huge rather than tiny.
    static bool overflows(const char* p, const char* end) {
        if (*p == '-') {
            ++p;
        }
        long long magnitude = 0;  // decimal exponent of the leading significant digit, plus one
        bool seenSignificant = false;
        for (; p != end && isDigit(static_cast<unsigned char>(*p)); ++p) {
            if (seenSignificant || *p != '0') {
                seenSignificant = true;
                ++magnitude;
            }
        }
        if (p != end && *p == '.') {
            for (++p; p != end && isDigit(static_cast<unsigned char>(*p)); ++p) {
                if (!seenSignificant) {
                    if (*p != '0') {
                        seenSignificant = true;
                    } else {
                        --magnitude;
                    }
                }
            }
        }
        long long exponent = 0;
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            bool negativeExponent = false;
            if (*p == '+' || *p == '-') {
                negativeExponent = *p == '-';
                ++p;
            }
            for (; p != end; ++p) {
                exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
            }
            if (negativeExponent) {
                exponent = -exponent;
            }
        }
        return seenSignificant && magnitude + exponent > 0;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    std::vector<JSONValue> values_;
    std::vector<JSONMember> members_;
};

JSONValue JSONParser::parse(std::string_view data) {
    Impl impl(data);
    return impl.document();
}

}  // namespace outlayer
