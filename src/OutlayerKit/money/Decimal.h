#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// A decimal number kept as digits, so that amounts round the way their text reads: 2.675 is 2.675,
// not the binary double just below it. Holds up to `maximumDigits` significant digits times a power
// of ten whose exponent lies in [`minimumExponent`, `maximumExponent`]; texts beyond that range are
// not read. Never follows the C locale.
class Decimal {
public:
    static constexpr int maximumDigits = 38;
    static constexpr int minimumExponent = -128;
    static constexpr int maximumExponent = 127;

    enum class Rounding {
        halfAwayFromZero,  // 0.125 → 0.13, −0.125 → −0.13
        down,              // towards negative infinity: 12.99 → 12, −0.5 → −1
    };

    // Zero.
    Decimal() = default;

    // Reads "-"? digits ("." digits)? (("e" | "E") ("+" | "-")? digits)?, with at least one digit
    // before the exponent; none for any other text or a value outside the range.
    static std::optional<Decimal> parse(std::string_view text);

    // The shortest text that reads back as the same double (such as 0.1 or 1e-05), read as a decimal;
    // none for NaN, the infinities and values outside the range.
    static std::optional<Decimal> shortest(double value);

    // Rounded to `fractionDigits` digits after the point (0 or more). Values with no more digits than
    // that come back unchanged.
    Decimal rounded(int fractionDigits, Rounding rule) const;

    bool isZero() const noexcept { return digits_.empty(); }
    bool isNegative() const noexcept { return negative_; }
    Decimal magnitude() const;

    // Plain notation: "-" for a negative value, "." as the point, no exponent, no grouping, no
    // trailing fraction zeros ("1234.5", "0.01", "7", "0").
    std::string plainText() const;

    friend bool operator==(const Decimal&, const Decimal&) = default;

private:
    // Builds the normalised value (no leading or trailing zero digits, zero never negative); none when
    // it lies outside the range.
    static std::optional<Decimal> make(bool negative, std::string digits, long long exponent);

    bool negative_ = false;
    std::string digits_;  // significant digits; empty for zero
    int exponent_ = 0;    // value = digits × 10^exponent
};

}  // namespace outlayer
