#include "OutlayerKit/money/Decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace outlayer {

namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Adds one to a string of decimal digits ("199" → "200", "99" → "100", "" → "1").
std::string incremented(std::string digits) {
    for (std::size_t i = digits.size(); i > 0; --i) {
        if (digits[i - 1] != '9') {
            ++digits[i - 1];
            return digits;
        }
        digits[i - 1] = '0';
    }
    digits.insert(digits.begin(), '1');
    return digits;
}

}  // namespace

std::optional<Decimal> Decimal::make(bool negative, std::string digits, long long exponent) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return Decimal();
    }
    digits.erase(0, first);
    const std::size_t last = digits.find_last_not_of('0');
    exponent += static_cast<long long>(digits.size() - last - 1);
    digits.erase(last + 1);

    // A large exponent is held by padding the digits with zeros, as far as they reach.
    const long long padding = exponent > maximumExponent ? exponent - maximumExponent : 0;
    if (exponent < minimumExponent || static_cast<long long>(digits.size()) + padding > maximumDigits) {
        return std::nullopt;
    }
    Decimal value;
    value.negative_ = negative;
    value.digits_ = std::move(digits);
    value.exponent_ = static_cast<int>(exponent);
    return value;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) {
        ++at;
    }
    std::string digits;
    long long exponent = 0;
    bool sawDigit = false;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        digits += text[at];
        sawDigit = true;
    }
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && isDigit(text[at]); ++at) {
            digits += text[at];
            --exponent;
            sawDigit = true;
        }
    }
    if (!sawDigit) {
        return std::nullopt;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const bool negativeExponent = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
            ++at;
        }
        if (at == text.size()) {
            return std::nullopt;
        }
        long long written = 0;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            // Far beyond the range already; stop counting before the integer could overflow.
            if (written < 1'000'000) {
                written = written * 10 + (text[at] - '0');
            }
        }
        exponent += negativeExponent ? -written : written;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return make(negative, std::move(digits), exponent);
}

std::optional<Decimal> Decimal::shortest(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // Scientific form carries the fewest significant digits; the general form may print a large
    // integer's exact binary digits instead (132532169999562752 for 1.3253216999956275e17).
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return parse(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())));
}

Decimal Decimal::rounded(int fractionDigits, Rounding rule) const {
    if (fractionDigits < 0) {
        fractionDigits = 0;
    }
    if (isZero() || exponent_ >= -fractionDigits) {
        return *this;
    }
    // Digits at or after the position of 10^-fractionDigits stay; the others are dropped.
    const long long keep = static_cast<long long>(digits_.size()) + exponent_ + fractionDigits;
    std::string kept = keep > 0 ? digits_.substr(0, static_cast<std::size_t>(keep)) : std::string();
    bool roundUp = false;
    switch (rule) {
    case Rounding::halfAwayFromZero:
        // Digits carry no trailing zeros, so a dropped part that starts with 5 or more is at least half.
        roundUp = keep >= 0 && digits_[static_cast<std::size_t>(keep)] >= '5';
        break;
    case Rounding::down:
        // Something non-zero is always dropped here; it moves a negative value down.
        roundUp = negative_;
        break;
    }
    if (roundUp) {
        kept = incremented(std::move(kept));
    }
    // Rounding only shortens the fraction, so the result stays in range.
    return *make(negative_, std::move(kept), -static_cast<long long>(fractionDigits));
}

Decimal Decimal::magnitude() const {
    Decimal copy = *this;
    copy.negative_ = false;
    return copy;
}

std::string Decimal::plainText() const {
    if (isZero()) {
        return "0";
    }
    std::string text = negative_ ? "-" : "";
    if (exponent_ >= 0) {
        text += digits_;
        text.append(static_cast<std::size_t>(exponent_), '0');
        return text;
    }
    const long long point = static_cast<long long>(digits_.size()) + exponent_;
    if (point > 0) {
        text.append(digits_, 0, static_cast<std::size_t>(point));
        text += '.';
        text.append(digits_, static_cast<std::size_t>(point));
    } else {
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits_;
    }
    return text;
}

}  // namespace outlayer
