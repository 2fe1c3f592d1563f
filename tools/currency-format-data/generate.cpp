// Writes the currency format table (resources/currency_format_data.json) from the CLDR data of the
// ICU on this machine: for every locale ICU knows, its digits, monetary separators, grouping, minimum
// grouping digits and currency affixes; for every ISO 4217 code ICU knows, its fraction digits.
//
// Run by hand through tools/generate-currency-format-data; never part of the build.
//
// Affixes are built from the locale's currency pattern the way CLDR defines it: "¤" becomes the
// currency symbol, "-" the locale's minus sign, quoted text stays literal, a pattern without a negative
// half gets the minus sign in front of the positive prefix, and the locale's currency spacing puts its
// insert between a symbol and the number where the symbol's edge character asks for it. A currency is
// listed under "symbols" only when its affixes differ from the locale's "codeAffix" with the code put
// in; every ISO code is three Latin letters, so one spacing decision covers all codes.

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numsys.h>
#include <unicode/resbund.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "generate-currency-format-data: " << why << "\n";
    std::exit(1);
}

void check(UErrorCode status, const std::string& what) {
    if (U_FAILURE(status)) {
        fail(what + ": " + u_errorName(status));
    }
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// One piece of an affix pattern.
struct Token {
    enum class Kind { literal, currency, isoCode, minus, plus, percent, permille };
    Kind kind;
    icu::UnicodeString text;  // literal only
};
using Affix = std::vector<Token>;

struct Subpattern {
    Affix prefix;
    Affix suffix;
    int primary = 0;
    int secondary = 0;
};

struct CurrencyPattern {
    Subpattern positive;
    Subpattern negative;
};

bool isNumberCharacter(char16_t c) {
    return c == u'#' || c == u',' || c == u'.' || c == u'@' || (c >= u'0' && c <= u'9');
}

// Reads the affix text in [begin, end) of a pattern.
Affix parseAffix(const icu::UnicodeString& pattern, int32_t begin, int32_t end) {
    Affix affix;
    auto appendLiteral = [&](char16_t c) {
        if (affix.empty() || affix.back().kind != Token::Kind::literal) {
            affix.push_back({Token::Kind::literal, {}});
        }
        affix.back().text.append(c);
    };
    bool quoted = false;
    for (int32_t i = begin; i < end; ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            if (i + 1 < end && pattern.charAt(i + 1) == u'\'') {
                appendLiteral(u'\'');
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (quoted) {
            appendLiteral(c);
        } else if (c == u'¤') {
            int32_t run = 1;
            while (i + run < end && pattern.charAt(i + run) == u'¤') {
                ++run;
            }
            if (run > 2) {
                fail("currency sign run of " + std::to_string(run) + " in pattern " + utf8(pattern));
            }
            affix.push_back({run == 1 ? Token::Kind::currency : Token::Kind::isoCode, {}});
            i += run - 1;
        } else if (c == u'-') {
            affix.push_back({Token::Kind::minus, {}});
        } else if (c == u'+') {
            affix.push_back({Token::Kind::plus, {}});
        } else if (c == u'%') {
            affix.push_back({Token::Kind::percent, {}});
        } else if (c == u'‰') {
            affix.push_back({Token::Kind::permille, {}});
        } else {
            appendLiteral(c);
        }
    }
    if (quoted) {
        fail("unterminated quote in pattern " + utf8(pattern));
    }
    return affix;
}

// Splits one half of a pattern ("¤#,##,##0.00") into prefix, number and suffix.
Subpattern parseSubpattern(const icu::UnicodeString& pattern, int32_t begin, int32_t end) {
    int32_t numberBegin = -1;
    int32_t numberEnd = -1;
    bool quoted = false;
    for (int32_t i = begin; i < end; ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && isNumberCharacter(c)) {
            if (numberBegin < 0) {
                numberBegin = i;
            } else if (numberEnd != i) {
                fail("number interrupted in pattern " + utf8(pattern));
            }
            numberEnd = i + 1;
        } else if (!quoted && (c == u'E' || c == u'*')) {
            fail("exponent or padding in pattern " + utf8(pattern));
        }
    }
    if (numberBegin < 0) {
        fail("no number in pattern " + utf8(pattern));
    }
    Subpattern sub;
    sub.prefix = parseAffix(pattern, begin, numberBegin);
    sub.suffix = parseAffix(pattern, numberEnd, end);

    icu::UnicodeString number(pattern, numberBegin, numberEnd - numberBegin);
    const int32_t point = number.indexOf(u'.');
    const icu::UnicodeString integer = point < 0 ? number : icu::UnicodeString(number, 0, point);
    const int32_t last = integer.lastIndexOf(u',');
    if (last < 0) {
        return sub;  // no grouping: primary and secondary stay 0
    }
    sub.primary = integer.length() - last - 1;
    const int32_t previous = integer.lastIndexOf(u',', 0, last);
    sub.secondary = previous < 0 ? sub.primary : last - previous - 1;
    if (sub.primary < 1 || sub.secondary < 1) {  // "#,,##0"
        fail("empty group in pattern " + utf8(pattern));
    }
    return sub;
}

int32_t unquotedSemicolon(const icu::UnicodeString& pattern) {
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && c == u';') {
            return i;
        }
    }
    return -1;
}

CurrencyPattern parsePattern(const icu::UnicodeString& pattern) {
    const int32_t split = unquotedSemicolon(pattern);
    CurrencyPattern parsed;
    if (split < 0) {
        parsed.positive = parseSubpattern(pattern, 0, pattern.length());
        parsed.negative = parsed.positive;
        parsed.negative.prefix.insert(parsed.negative.prefix.begin(), Token{Token::Kind::minus, {}});
    } else {
        parsed.positive = parseSubpattern(pattern, 0, split);
        parsed.negative = parseSubpattern(pattern, split + 1, pattern.length());
    }
    return parsed;
}

std::optional<icu::UnicodeString> stringWithFallback(icu::ResourceBundle bundle, const std::vector<const char*>& path) {
    UErrorCode status = U_ZERO_ERROR;
    for (const char* key : path) {
        bundle = bundle.getWithFallback(key, status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
    }
    icu::UnicodeString text = bundle.getString(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return text;
}

// The number formatter's own choice: the pattern of the locale's numbering system, else the Latin one.
icu::UnicodeString currencyPattern(const icu::Locale& locale, const char* numberingSystem) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::ResourceBundle bundle(nullptr, locale, status);
    check(status, std::string("resource bundle of ") + locale.getName());
    if (auto pattern = stringWithFallback(bundle, {"NumberElements", numberingSystem, "patterns", "currencyFormat"})) {
        return *pattern;
    }
    if (auto pattern = stringWithFallback(bundle, {"NumberElements", "latn", "patterns", "currencyFormat"})) {
        return *pattern;
    }
    fail(std::string("no currency pattern for ") + locale.getName());
}

int minimumGroupingDigits(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::ResourceBundle bundle(nullptr, locale, status);
    check(status, std::string("resource bundle of ") + locale.getName());
    const auto text = stringWithFallback(bundle, {"NumberElements", "minimumGroupingDigits"});
    if (!text) {
        return 1;  // CLDR's default
    }
    const std::string digits = utf8(*text);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        fail("odd minimumGroupingDigits for " + std::string(locale.getName()));
    }
    return std::stoi(digits);
}

// The ten digit characters of the locale's default numbering system; empty for an algorithmic one.
icu::UnicodeString localeDigits(const icu::NumberingSystem& system) {
    if (system.isAlgorithmic()) {
        return {};
    }
    const icu::UnicodeString digits = system.getDescription();
    if (digits.countChar32() != 10) {
        fail(std::string("numbering system ") + system.getName() + " does not have ten digits");
    }
    return digits;
}

struct Spacing {
    icu::UnicodeSet currencyMatch;
    icu::UnicodeSet surroundingMatch;
    icu::UnicodeString insert;
};

// `symbolBeforeNumber`: the rules for a prefix (the symbol comes before the number).
Spacing spacingRules(const icu::DecimalFormatSymbols& symbols, bool symbolBeforeNumber) {
    UErrorCode status = U_ZERO_ERROR;
    const UBool beforeCurrency = symbolBeforeNumber ? false : true;
    Spacing spacing;
    spacing.currencyMatch.applyPattern(
        symbols.getPatternForCurrencySpacing(UNUM_CURRENCY_MATCH, beforeCurrency, status), status);
    spacing.surroundingMatch.applyPattern(
        symbols.getPatternForCurrencySpacing(UNUM_CURRENCY_SURROUNDING_MATCH, beforeCurrency, status), status);
    spacing.insert = symbols.getPatternForCurrencySpacing(UNUM_CURRENCY_INSERT, beforeCurrency, status);
    check(status, "currency spacing");
    return spacing;
}

struct LocaleContext {
    const icu::DecimalFormatSymbols* symbols;
    Spacing prefixSpacing;
    Spacing suffixSpacing;
    UChar32 digit;  // a digit of the locale: the character next to the affix in every money text
};

// An affix as text. `symbol` replaces "¤"; `symbolEdge` stands for the symbol's first and last
// characters when deciding the spacing (they differ from the symbol only for the "{code}" placeholder).
std::string renderAffix(const Affix& affix, bool isPrefix, const icu::UnicodeString& symbol,
                        const icu::UnicodeString& isoCode, std::optional<UChar32> symbolEdge,
                        const LocaleContext& context) {
    icu::UnicodeString text;
    for (const Token& token : affix) {
        switch (token.kind) {
        case Token::Kind::literal: text += token.text; break;
        case Token::Kind::currency: text += symbol; break;
        case Token::Kind::isoCode: text += isoCode; break;
        case Token::Kind::minus: text += context.symbols->getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol); break;
        case Token::Kind::plus: text += context.symbols->getSymbol(icu::DecimalFormatSymbols::kPlusSignSymbol); break;
        case Token::Kind::percent: text += context.symbols->getSymbol(icu::DecimalFormatSymbols::kPercentSymbol); break;
        case Token::Kind::permille: text += context.symbols->getSymbol(icu::DecimalFormatSymbols::kPerMillSymbol); break;
        }
    }
    // Spacing applies only where the currency symbol itself touches the number.
    const bool touches = !affix.empty() &&
        (isPrefix ? affix.back().kind == Token::Kind::currency : affix.front().kind == Token::Kind::currency);
    if (touches && !symbol.isEmpty()) {
        const Spacing& spacing = isPrefix ? context.prefixSpacing : context.suffixSpacing;
        const UChar32 edge = symbolEdge ? *symbolEdge : (isPrefix ? symbol.char32At(symbol.moveIndex32(symbol.length(), -1)) : symbol.char32At(0));
        if (spacing.currencyMatch.contains(edge) && spacing.surroundingMatch.contains(context.digit)) {
            if (isPrefix) {
                text += spacing.insert;
            } else {
                text.insert(0, spacing.insert);
            }
        }
    }
    return utf8(text);
}

struct AffixTexts {
    std::string posHead, posTail, negHead, negTail;

    bool operator==(const AffixTexts&) const = default;

    std::string json() const {
        return "{\"pos\":[" + jsonString(posHead) + "," + jsonString(posTail) + "],\"neg\":[" + jsonString(negHead) +
               "," + jsonString(negTail) + "]}";
    }

    AffixTexts replacing(const std::string& placeholder, const std::string& code) const {
        auto replace = [&](std::string text) {
            for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + code.size())) {
                text.replace(at, placeholder.size(), code);
            }
            return text;
        };
        return {replace(posHead), replace(posTail), replace(negHead), replace(negTail)};
    }
};

AffixTexts renderAffixes(const CurrencyPattern& pattern, const icu::UnicodeString& symbol, const icu::UnicodeString& isoCode,
                         std::optional<UChar32> symbolEdge, const LocaleContext& context) {
    return {renderAffix(pattern.positive.prefix, true, symbol, isoCode, symbolEdge, context),
            renderAffix(pattern.positive.suffix, false, symbol, isoCode, symbolEdge, context),
            renderAffix(pattern.negative.prefix, true, symbol, isoCode, symbolEdge, context),
            renderAffix(pattern.negative.suffix, false, symbol, isoCode, symbolEdge, context)};
}

std::vector<std::string> isoCurrencies() {
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* codes = ucurr_openISOCurrencies(UCURR_ALL, &status);
    check(status, "currency list");
    std::vector<std::string> result;
    while (const char* code = uenum_next(codes, nullptr, &status)) {
        result.emplace_back(code);
    }
    uenum_close(codes);
    check(status, "currency list");
    for (const std::string& code : result) {
        if (code.size() != 3 || code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
            fail("currency code that is not three Latin letters: " + code);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The currency of the locale's region, as the number formatter finds it; empty when there is none.
std::string localeCurrency(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    char16_t code[4] = {};
    const int32_t length = ucurr_forLocale(locale.getName(), code, 4, &status);
    if (U_FAILURE(status) || length != 3) {
        return {};
    }
    char ascii[4] = {};
    u_UCharsToChars(code, ascii, 3);
    return ascii;
}

struct CurrencyFormatOverride {
    icu::UnicodeString pattern;
    icu::UnicodeString decimal;
    icu::UnicodeString group;
};

// A currency's own pattern and separators in the locale's currency data (a third element of its entry).
std::optional<CurrencyFormatOverride> currencyFormatOverride(const icu::Locale& locale, const std::string& code) {
    if (code.empty()) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::ResourceBundle bundle(U_ICUDATA_NAME "-curr", locale, status);
    bundle = bundle.getWithFallback("Currencies", status).getWithFallback(code.c_str(), status);
    if (U_FAILURE(status) || bundle.getSize() < 3) {
        return std::nullopt;
    }
    const icu::ResourceBundle format = bundle.get(2, status);
    CurrencyFormatOverride result{format.getStringEx(0, status), format.getStringEx(1, status), format.getStringEx(2, status)};
    check(status, "currency format of " + code + " in " + locale.getName());
    return result;
}

icu::UnicodeString currencySymbol(const std::string& code, const icu::Locale& locale) {
    char16_t isoCode[4];
    u_charsToUChars(code.c_str(), isoCode, 4);
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const char16_t* name = ucurr_getName(isoCode, locale.getName(), UCURR_SYMBOL_NAME, &isChoiceFormat, &length, &status);
    check(status, "symbol of " + code);
    return icu::UnicodeString(name, length);
}

// The locale's entry; none for a locale whose currency pattern never groups, which the table's format
// cannot say (only en_US_POSIX in CLDR 42).
std::optional<std::string> localeEntry(const icu::Locale& locale, const std::vector<std::string>& currencies) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(locale, status));
    check(status, std::string("numbering system of ") + locale.getName());
    const icu::DecimalFormatSymbols symbols(locale, *system, status);
    check(status, std::string("symbols of ") + locale.getName());

    const icu::UnicodeString digits = localeDigits(*system);
    // The locale's own currency may carry a format of its own (en_150's euro, pt_CV's escudo); the
    // number formatter then uses its pattern and separators for every currency of the locale.
    const std::optional<CurrencyFormatOverride> own = currencyFormatOverride(locale, localeCurrency(locale));
    const CurrencyPattern pattern = parsePattern(own ? own->pattern : currencyPattern(locale, system->getName()));
    const icu::UnicodeString decimal =
        own ? own->decimal : symbols.getSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol);
    const icu::UnicodeString group =
        own ? own->group : symbols.getSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol);
    if (pattern.positive.primary == 0) {
        std::cerr << "generate-currency-format-data: left out " << locale.getName() << ": its pattern has no grouping\n";
        return std::nullopt;
    }
    if (pattern.positive.primary != pattern.negative.primary || pattern.positive.secondary != pattern.negative.secondary) {
        fail(std::string("negative pattern groups differently for ") + locale.getName());
    }

    LocaleContext context{&symbols, spacingRules(symbols, true), spacingRules(symbols, false),
                          digits.isEmpty() ? UChar32{'1'} : digits.char32At(digits.moveIndex32(0, 1))};

    const std::string placeholder = "{code}";
    const AffixTexts codeAffix = renderAffixes(pattern, icu::UnicodeString::fromUTF8(placeholder),
                                               icu::UnicodeString::fromUTF8(placeholder), UChar32{'A'}, context);
    std::string symbolEntries;
    const std::string ownCode = localeCurrency(locale);
    for (const std::string& code : currencies) {
        // Another currency's own format: the formatter takes its pattern and separators for that
        // currency alone. The table keeps separators per locale, so only a format with the locale's
        // separators and grouping can be followed; the others get the locale's rules.
        CurrencyPattern currencyPattern = pattern;
        if (code != ownCode) {
            if (const auto special = currencyFormatOverride(locale, code)) {
                const CurrencyPattern parsed = parsePattern(special->pattern);
                if (special->decimal == decimal && special->group == group &&
                    parsed.positive.primary == pattern.positive.primary &&
                    parsed.positive.secondary == pattern.positive.secondary) {
                    currencyPattern = parsed;
                } else {
                    std::cerr << "generate-currency-format-data: " << locale.getName() << " " << code
                              << " has separators of its own; the locale's rules apply\n";
                }
            }
        }
        const icu::UnicodeString isoCode = icu::UnicodeString::fromUTF8(code);
        const AffixTexts affixes = renderAffixes(currencyPattern, currencySymbol(code, locale), isoCode, std::nullopt, context);
        if (affixes == codeAffix.replacing(placeholder, code)) {
            continue;
        }
        symbolEntries += (symbolEntries.empty() ? "" : ",") + jsonString(code) + ":" + affixes.json();
    }

    return "{\"digits\":" + jsonString(utf8(digits)) +
           ",\"decimal\":" + jsonString(utf8(decimal)) + ",\"group\":" + jsonString(utf8(group)) +
           ",\"grouping\":[" + std::to_string(pattern.positive.primary) + "," + std::to_string(pattern.positive.secondary) +
           "],\"minimumGroupingDigits\":" + std::to_string(minimumGroupingDigits(locale)) +
           ",\"codeAffix\":" + codeAffix.json() + ",\"symbols\":{" + symbolEntries + "}}";
}

}  // namespace

int main() {
    const std::vector<std::string> currencies = isoCurrencies();

    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    std::map<std::string, std::string> entries;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode status = U_ZERO_ERROR;
        const std::string tag = locales[i].toLanguageTag<std::string>(status);
        check(status, std::string("language tag of ") + locales[i].getName());
        std::optional<std::string> entry = localeEntry(locales[i], currencies);
        if (!entry) {
            continue;
        }
        if (!entries.emplace(tag, std::move(*entry)).second) {
            fail("two locales share the tag " + tag);
        }
    }
    if (entries.find("en-US") == entries.end()) {
        fail("ICU does not know en-US");
    }

    std::string out = "{\"locales\":{\n";
    bool first = true;
    for (const auto& [tag, entry] : entries) {
        out += (first ? "" : ",\n") + jsonString(tag) + ":" + entry;
        first = false;
    }
    out += "\n},\"currencyDigits\":{\n";
    first = true;
    for (const std::string& code : currencies) {
        char16_t isoCode[4];
        u_charsToUChars(code.c_str(), isoCode, 4);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t digits = ucurr_getDefaultFractionDigits(isoCode, &status);
        check(status, "fraction digits of " + code);
        if (digits < 0) {
            fail("negative fraction digits for " + code);
        }
        out += (first ? "" : ",\n") + jsonString(code) + ":" + std::to_string(digits);
        first = false;
    }
    out += "\n}}\n";
    std::cout << out;
    return 0;
}
