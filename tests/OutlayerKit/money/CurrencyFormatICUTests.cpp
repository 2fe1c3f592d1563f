// The table is generated from ICU's CLDR data (tools/generate-currency-format-data); here ICU's own
// currency formatter checks that the table-driven texts come out as ICU writes them.
//
// Differences that are ours by design, and therefore kept out of the comparison:
// - A positive amount that rounds to zero reads "< " and the smallest unit; ICU writes zero.
// - A negative amount that rounds to zero shows no sign; ICU writes a signed zero ("-$0.00").
// Differences that CLDR defines and the table cannot hold: a few locales give one currency separators
// of its own (the cifrão "$" as the decimal separator of the escudos, for example). The table keeps
// separators per locale, so those currencies use the locale's separators; the generator lists every
// such pair when it runs, and `currencyWithSeparatorsOfItsOwn` below names the ones that still exist.
// Spacing needs no exception: the generator applies CLDR's currency spacing (the no-break space
// between a letter symbol and a digit) exactly as ICU does, so the space characters agree too.
#include "OutlayerKit/money/CurrencyFormatTable.h"
#include "OutlayerKit/money/Formatters.h"

#include <gtest/gtest.h>
#include <unicode/numberformatter.h>
#include <unicode/ucurr.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace outlayer {
namespace {

std::string icuMoney(const icu::number::LocalizedNumberFormatter& formatter, double amount) {
    UErrorCode status = U_ZERO_ERROR;
    std::string text;
    formatter.formatDouble(amount, status).toString(status).toUTF8String(text);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return text;
}

icu::number::LocalizedNumberFormatter icuFormatter(const std::string& localeID, const std::string& code) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(localeID, status);
    const icu::UnicodeString isoCode = icu::UnicodeString::fromUTF8(code);
    const icu::CurrencyUnit unit(isoCode.getBuffer(), status);
    EXPECT_TRUE(U_SUCCESS(status)) << localeID << " " << code;
    // Our rounding takes halves away from zero, as ICU's "half up" does (on the shortest decimal).
    return icu::number::NumberFormatter::withLocale(locale).unit(unit).roundingMode(UNUM_ROUND_HALFUP);
}

// Amounts whose rounded value is not zero (see the differences above).
const std::vector<double> kAmounts = {1, 0.5, 2.675, 1.005, 12.345, 999.995, 1234.5, 12345.67, 123456.789,
                                      1234567.891, 98765432.1, -0.5, -2.675, -1234.5, -1234567.891, 1e15};

TEST(CurrencyFormatICU, NamedLocalesAgreeWithICUsCurrencyFormatter) {
    // USD and EUR everywhere; yen and dinar for 0 and 3 fraction digits; rupee, pound and franc for
    // symbols, and one code that no table lists.
    const std::vector<std::string> codes = {"USD", "EUR", "JPY", "BHD", "INR", "EGP", "CHF", "GBP", "XYZ"};
    for (const std::string localeID : {"en-US", "de-DE", "fr-FR", "ja-JP", "hi-IN", "ar-EG", "de-CH"}) {
        for (const std::string& code : codes) {
            const auto formatter = icuFormatter(localeID, code);
            for (const double amount : kAmounts) {
                EXPECT_EQ(Formatters::money(amount, code, localeID), icuMoney(formatter, amount))
                    << localeID << " " << code << " " << amount;
            }
        }
    }
}

TEST(CurrencyFormatICU, OurOwnZeroTextsDifferAsDesigned) {
    const auto formatter = icuFormatter("de-DE", "EUR");
    // ICU: "0,00 €" and "-0,00 €"; ours: the floor text of the smallest unit, and an unsigned zero.
    EXPECT_EQ(icuMoney(formatter, 0.004), "0,00\u00a0€");
    EXPECT_EQ(Formatters::money(0.004, "EUR", "de-DE"), "< " + icuMoney(formatter, 0.01));
    EXPECT_EQ(icuMoney(formatter, -0.004), "-0,00\u00a0€");
    EXPECT_EQ(Formatters::money(-0.004, "EUR", "de-DE"), icuMoney(formatter, 0));
}

// Pairs where CLDR gives the currency separators of its own; the table uses the locale's.
bool currencyWithSeparatorsOfItsOwn(const std::string& localeID, const std::string& code) {
    static const std::set<std::pair<std::string, std::string>> pairs = {
        {"en-CH", "EUR"}, {"en-DK", "EUR"}, {"en-SE", "EUR"}, {"kea", "CVE"}};
    return pairs.count({localeID, code}) != 0;
}

// The locale's own currency, as ICU finds it from the region; empty when none.
std::string localeCurrency(const std::string& localeID) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(localeID, status);
    char16_t code[4] = {};
    if (ucurr_forLocale(locale.getName(), code, 4, &status) != 3 || U_FAILURE(status)) {
        return {};
    }
    std::string ascii;
    icu::UnicodeString(code, 3).toUTF8String(ascii);
    return ascii;
}

TEST(CurrencyFormatICU, EveryLocaleOfTheTableAgreesForCommonCurrencies) {
    int compared = 0;
    for (const auto& [localeID, rules] : CurrencyFormatTable::table().locales) {
        std::set<std::string> codes = {"USD", "EUR", "JPY"};
        if (const std::string own = localeCurrency(localeID); !own.empty()) {
            codes.insert(own);
        }
        for (const std::string& code : codes) {
            if (currencyWithSeparatorsOfItsOwn(localeID, code)) {
                continue;
            }
            const auto formatter = icuFormatter(localeID, code);
            for (const double amount : {1234567.891, -0.5}) {
                EXPECT_EQ(Formatters::money(amount, code, localeID), icuMoney(formatter, amount))
                    << localeID << " " << code << " " << amount;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 4000);
}

}  // namespace
}  // namespace outlayer
