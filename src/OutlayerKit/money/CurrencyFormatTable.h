#pragma once

#include "OutlayerKit/money/Decimal.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer::CurrencyFormatTable {

// Money texts come from our own per-locale table (resources/currency_format_data.json), not from a
// number formatter, so that a display locale renders the same on every machine. The formatters
// decide rounding and fraction digits; this table turns digit strings into the final text.

// [primary, secondary]: the size of the rightmost group of integer digits, and of every group left
// of it.
struct IntPair {
    int primary = 0;
    int secondary = 0;

    friend bool operator==(const IntPair&, const IntPair&) = default;
};

// [head, tail]: the texts before and after the number.
struct AffixText {
    std::string head;
    std::string tail;

    friend bool operator==(const AffixText&, const AffixText&) = default;
};

// The number itself never carries a sign: a negative amount's sign (or parentheses) lives in `neg`.
struct Affixes {
    AffixText pos;
    AffixText neg;

    friend bool operator==(const Affixes&, const Affixes&) = default;
};

struct LocaleRules {
    // The locale's ten digit characters for 0 to 9; any other number of characters (counted as
    // user-perceived characters) keeps the ASCII digits.
    std::string digits;
    std::string decimal;
    std::string group;
    IntPair grouping;
    // Grouping applies only when the integer part has at least this many digits beyond the primary group.
    int minimumGroupingDigits = 1;
    // For currencies without an entry in `symbols`; "{code}" stands for the currency code.
    Affixes codeAffix;
    std::map<std::string, Affixes, std::less<>> symbols;

    friend bool operator==(const LocaleRules&, const LocaleRules&) = default;
};

struct Table {
    std::map<std::string, LocaleRules, std::less<>> locales;
    // Fraction digits per upper-case currency code.
    std::map<std::string, int, std::less<>> currencyDigits;

    friend bool operator==(const Table&, const Table&) = default;
};

struct DigitStrings {
    std::string integerDigits;
    std::string fractionDigits;

    friend bool operator==(const DigitStrings&, const DigitStrings&) = default;
};

inline constexpr std::string_view resourceName = "currency_format_data";
inline constexpr std::string_view resourceExtension = "json";
// Every lookup that misses falls back to this locale; the table must have it.
inline constexpr std::string_view fallbackLocaleID = "en-US";

// The whole table from the resource bundle, read and checked on first use (safe when several threads
// get there together), then the same for the life of the process. A missing, unreadable or broken
// file stops the process: money cannot be shown without it. Held whole it takes megabytes: the
// formatters read through `rules(localeID)` and `currencyDigits()`, which keep only what is used.
const Table& table();

// Fraction digits per upper-case currency code, from the resource bundle's table: read and checked on
// first use, then the same for the life of the process; a missing, unreadable or broken table stops
// the process.
const std::map<std::string, int, std::less<>>& currencyDigits();

// Reads a table from its JSON text and checks its invariants ("en-US" present, grouping sizes at
// least 1, digit counts not negative). Throws DecodingError, whose text names the failing member.
Table decode(std::string_view json);

// The rules for the locale identifier, compared exactly; the "en-US" rules when it has none. A table
// without "en-US" stops the process. The first form reads the resource bundle's table one locale at a
// time: each identifier's rules are read and checked when first asked for, then kept for the life of
// the process (a process shows one or two locales of the hundreds in the table); broken rules stop
// the process.
const LocaleRules& rules(std::string_view localeID);
const LocaleRules& rules(const Table& table, std::string_view localeID);

// A non-negative value (its magnitude is used) as integer digits and exactly `fractionDigits`
// fraction digits: cut or padded with "0", empty when `fractionDigits` is 0. No rounding.
DigitStrings digitStrings(const Decimal& value, int fractionDigits);

// For amounts the decimal type cannot hold: the magnitude printed with exactly `fractionDigits`
// digits from the double's exact binary value, then `format`ted. NaN and the infinities count as 0.
std::string formatAmount(std::string_view code, std::string_view localeID, int fractionDigits, double amount);

// The money text: the integer digits (ASCII, no sign or separators) grouped, the fraction (ASCII,
// possibly empty) after the decimal separator, both in the locale's digits, between the currency's
// affixes for the sign.
std::string format(std::string_view integerDigits, std::string_view fractionDigits, bool negative,
                   std::string_view code, std::string_view localeID);
std::string format(std::string_view integerDigits, std::string_view fractionDigits, bool negative,
                   std::string_view code, const LocaleRules& rules);

// The text with each ASCII digit replaced by the matching character of `digits` when that has exactly
// ten characters; otherwise the text unchanged.
std::string nativeDigits(std::string_view text, std::string_view digits);

namespace detail {

// Reads and decodes the table file, or stops the process with the reason.
Table loadOrStop(const std::optional<std::filesystem::path>& file);

// A table file read one part at a time, as `rules(localeID)` and `currencyDigits()` read the
// resource bundle's. Each lookup of an identifier not asked for before reads the file again; what it
// finds is kept. Safe to use from several threads. A missing or unreadable file, a broken part read,
// or no "en-US" when a lookup misses stops the process.
class PartialTable {
public:
    explicit PartialTable(std::optional<std::filesystem::path> file);
    ~PartialTable();
    PartialTable(const PartialTable&) = delete;
    PartialTable& operator=(const PartialTable&) = delete;

    const LocaleRules& rules(std::string_view localeID);
    const std::map<std::string, int, std::less<>>& currencyDigits();

private:
    struct State;
    std::optional<std::filesystem::path> file_;
    std::unique_ptr<State> state_;
};

// The magnitude printed with exactly `fractionDigits` digits from the double's exact binary value
// (ties to even), split at the point; NaN and the infinities count as 0.
DigitStrings fixedPointDigits(double amount, int fractionDigits);

}  // namespace detail

}  // namespace outlayer::CurrencyFormatTable
