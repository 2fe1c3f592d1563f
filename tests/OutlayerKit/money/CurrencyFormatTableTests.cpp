#include "OutlayerKit/money/CurrencyFormatTable.h"

#include "OutlayerKit/wire/DecodingError.h"
#include "OutlayerKit/wire/ResourceBundle.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace outlayer {
namespace {

using namespace CurrencyFormatTable;

LocaleRules rulesWith(int primary, int secondary, int minimumGroupingDigits) {
    return LocaleRules{
        .digits = "0123456789",
        .decimal = ".",
        .group = ",",
        .grouping = {primary, secondary},
        .minimumGroupingDigits = minimumGroupingDigits,
        .codeAffix = {.pos = {"{code} ", ""}, .neg = {"-{code} ", ""}},
        .symbols = {{"USD", {.pos = {"$", ""}, .neg = {"($", ")"}}}},
    };
}

TEST(CurrencyFormatTable, GroupsTheIntegerDigitsByTheLocaleSizes) {
    struct Case {
        int primary, secondary, minimum;
        std::string_view digits;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {3, 3, 1, "1234567", "$1,234,567"},
        {3, 3, 1, "123", "$123"},
        {3, 3, 1, "1234", "$1,234"},
        {3, 3, 1, "", "$"},
        {3, 3, 2, "1000", "$1000"},  // 4 − 3 = 1 digit beyond the primary group is below 2
        {3, 3, 2, "10000", "$10,000"},
        {3, 2, 1, "12345678", "$1,23,45,678"},
        {3, 2, 1, "123456", "$1,23,456"},
        {4, 4, 1, "123456789", "$1,2345,6789"},
        {3, 3, 0, "12", "$12"},    // no group to form
        {3, 3, -5, "12", "$12"},   // a negative minimum reads past nothing
        {0, 0, 1, "1234", "$1,2,3,4"},  // hand-made sizes below 1 act as 1 instead of spinning
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format(c.digits, "", false, "USD", rulesWith(c.primary, c.secondary, c.minimum)), c.expected)
            << c.digits << " with " << c.primary << "/" << c.secondary << "/" << c.minimum;
    }
}

TEST(CurrencyFormatTable, PicksTheAffixesBySignAndCurrency) {
    const LocaleRules rules = rulesWith(3, 3, 1);
    EXPECT_EQ(format("12", "50", false, "USD", rules), "$12.50");
    EXPECT_EQ(format("12", "50", true, "USD", rules), "($12.50)");
    EXPECT_EQ(format("0", "00", false, "USD", rules), "$0.00");
    EXPECT_EQ(format("1234", "", false, "USD", rules), "$1,234");  // no fraction, no separator
    // Codes are compared exactly: anything else takes the code affixes with the code put in.
    EXPECT_EQ(format("5", "00", false, "usd", rules), "usd 5.00");
    EXPECT_EQ(format("5", "00", true, "EUR", rules), "-EUR 5.00");

    LocaleRules everywhere = rules;
    everywhere.codeAffix = {.pos = {"{code}{code} ", " ({code})"}, .neg = {"-", " {code}"}};
    EXPECT_EQ(format("7", "", false, "CHF", everywhere), "CHFCHF 7 (CHF)");
    EXPECT_EQ(format("7", "", true, "CHF", everywhere), "-7 CHF");
    // A code that itself reads "{code}" is put in once, not again and again.
    EXPECT_EQ(format("7", "", false, "{code}", everywhere), "{code}{code} 7 ({code})");
}

TEST(CurrencyFormatTable, ReplacesAsciiDigitsOnlyWithTenCharacters) {
    const std::string arabicIndic = "٠١٢٣٤٥٦٧٨٩";
    EXPECT_EQ(nativeDigits("1,234.50", arabicIndic), "١,٢٣٤.٥٠");
    EXPECT_EQ(nativeDigits("1,234.50", "ABCDEFGHIJ"), "B,CDE.FA");
    // Ten user-perceived characters, each a letter with a combining mark: whole clusters stand in.
    const std::string marked = "a\u0301b\u0301c\u0301d\u0301e\u0301f\u0301g\u0301h\u0301i\u0301j\u0301";
    EXPECT_EQ(nativeDigits("90", marked), "j\u0301a\u0301");
    for (const std::string& digits : {std::string(), std::string("012345678"), std::string("0123456789A"),
                                     std::string("٠١٢٣٤٥٦٧٨"), std::string("\xff\xfe")}) {
        EXPECT_EQ(nativeDigits("1,234.50", digits), "1,234.50") << digits;
    }

    LocaleRules rules = rulesWith(3, 3, 1);
    rules.digits = arabicIndic;
    rules.group = "٬";
    rules.decimal = "٫";
    EXPECT_EQ(format("1234", "05", false, "USD", rules), "$١٬٢٣٤٫٠٥");  // the fraction too; affixes untouched
}

TEST(CurrencyFormatTable, DigitStringsCutOrPadTheFraction) {
    struct Case {
        std::string_view value;
        int digits;
        DigitStrings expected;
    };
    const std::vector<Case> cases = {
        {"1234.5", 2, {"1234", "50"}},
        {"7", 2, {"7", "00"}},
        {"1234.5", 0, {"1234", ""}},
        {"0.0001", 2, {"0", "00"}},  // cut, never rounded
        {"0.129", 2, {"0", "12"}},
        {"-3.2", 2, {"3", "20"}},   // the magnitude
        {"0.5", -1, {"0", ""}},
        {"1e20", 1, {"100000000000000000000", "0"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(digitStrings(*Decimal::parse(c.value), c.digits), c.expected) << c.value << " " << c.digits;
    }
}

TEST(CurrencyFormatTable, FormatAmountPrintsTheBinaryValue) {
    // The fixed-point route sees the double itself: 2.675 lies below 2.675 and 0.125 is an exact tie.
    EXPECT_EQ(formatAmount("USD", "en-US", 2, 2.675), "$2.67");
    EXPECT_EQ(formatAmount("USD", "en-US", 2, 0.125), "$0.12");
    EXPECT_EQ(formatAmount("USD", "en-US", 0, -1e21), "-$1,000,000,000,000,000,000,000");
    EXPECT_EQ(formatAmount("USD", "en-US", 2, 1e200).substr(0, 16), "$99,999,999,999,");
    EXPECT_EQ(formatAmount("USD", "en-US", 3, std::numeric_limits<double>::quiet_NaN()), "$0.000");
    EXPECT_EQ(formatAmount("USD", "en-US", 2, -std::numeric_limits<double>::infinity()), "$0.00");
    const std::string largest = formatAmount("XYZ", "en-US", 1, std::numeric_limits<double>::max());
    EXPECT_EQ(largest.substr(0, 10), "XYZ\u00a0179,7");
    EXPECT_EQ(largest.substr(largest.size() - 2), ".0");
}

TEST(CurrencyFormatTable, LookupIsExactAndFallsBackToEnUS) {
    const Table& loaded = table();
    const LocaleRules& enUS = rules("en-US");
    EXPECT_EQ(enUS, loaded.locales.at("en-US"));
    EXPECT_EQ(&rules("xx-YY"), &enUS);
    EXPECT_EQ(&rules("en-us"), &enUS);
    EXPECT_EQ(&rules(""), &enUS);
    EXPECT_EQ(rules("de-DE"), loaded.locales.at("de-DE"));
    EXPECT_EQ(&rules("de-DE"), &rules("de-DE"));
    EXPECT_EQ(currencyDigits(), loaded.currencyDigits);
    EXPECT_EQ(format("1234", "50", false, "EUR", "de-DE"), "1.234,50\u00a0€");
    EXPECT_EQ(format("1234", "50", false, "EUR", "no-such-locale"), "€1,234.50");
}

TEST(CurrencyFormatTable, ShippedTableHoldsEveryLocaleAndCurrency) {
    const Table& loaded = table();
    EXPECT_GT(loaded.locales.size(), 700u);
    EXPECT_GT(loaded.currencyDigits.size(), 250u);
    EXPECT_EQ(loaded.currencyDigits.at("USD"), 2);
    EXPECT_EQ(loaded.currencyDigits.at("JPY"), 0);
    EXPECT_EQ(loaded.currencyDigits.at("BHD"), 3);
    EXPECT_EQ(loaded.currencyDigits.at("CLF"), 4);
    EXPECT_EQ(loaded.locales.at("hi-IN").grouping, (IntPair{3, 2}));
    EXPECT_EQ(loaded.locales.at("es-ES").minimumGroupingDigits, 2);
    EXPECT_EQ(loaded.locales.at("ar-EG").digits, "٠١٢٣٤٥٦٧٨٩");
}

TEST(CurrencyFormatTable, ConcurrentFirstUseLoadsOneTable) {
    std::vector<std::future<const Table*>> loads;
    for (int i = 0; i < 8; ++i) {
        loads.push_back(std::async(std::launch::async, [] { return &table(); }));
    }
    const Table* first = loads.front().get();
    for (std::size_t i = 1; i < loads.size(); ++i) {
        EXPECT_EQ(loads[i].get(), first);
    }
}

// A small valid table to break one piece at a time.
std::string tableText(std::string_view enUSGrouping = "[3,3]", std::string_view enUSPos = R"(["$",""])",
                      std::string_view currencyDigits = R"({"USD":2})", std::string_view localeID = "en-US",
                      std::string_view minimum = "1") {
    return std::string(R"({"locales":{")") + std::string(localeID) +
           R"(":{"digits":"","decimal":".","group":",","grouping":)" + std::string(enUSGrouping) +
           R"(,"minimumGroupingDigits":)" + std::string(minimum) +
           R"(,"codeAffix":{"pos":["{code} ",""],"neg":["-{code} ",""]},"symbols":{"USD":{"pos":)" +
           std::string(enUSPos) + R"(,"neg":["-$",""]}},"extra":true}},"currencyDigits":)" +
           std::string(currencyDigits) + R"(,"comment":"ignored"})";
}

TEST(CurrencyFormatTable, DecodesTheFormatAndIgnoresUnknownKeys) {
    const Table decoded = decode(tableText());
    ASSERT_EQ(decoded.locales.size(), 1u);
    const LocaleRules& enUS = decoded.locales.at("en-US");
    EXPECT_EQ(enUS.grouping, (IntPair{3, 3}));
    EXPECT_EQ(enUS.codeAffix.neg, (AffixText{"-{code} ", ""}));
    EXPECT_EQ(enUS.symbols.at("USD").pos, (AffixText{"$", ""}));
    EXPECT_EQ(decoded.currencyDigits.at("USD"), 2);
}

TEST(CurrencyFormatTable, BrokenTablesFailToDecodeWithTheirReason) {
    using Kind = DecodingError::Kind;
    struct Case {
        std::string text;
        Kind kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", Kind::dataCorrupted, "dataCorrupted at (root): the data is not valid JSON"},
        {"[]", Kind::typeMismatch, "typeMismatch at (root)"},
        {R"({"locales":{}})", Kind::keyNotFound, "keyNotFound at currencyDigits"},
        {tableText("[3,3,3]"), Kind::dataCorrupted, "dataCorrupted at locales.*.grouping: expected exactly two integers"},
        {tableText("[3]"), Kind::valueNotFound, "valueNotFound at locales.*.grouping[1]"},
        {tableText("[]"), Kind::valueNotFound, "valueNotFound at locales.*.grouping[0]"},
        {tableText("[3,2.5]"), Kind::dataCorrupted, "dataCorrupted at locales.*.grouping[1]"},
        {tableText("[3,\"3\"]"), Kind::typeMismatch, "typeMismatch at locales.*.grouping[1]"},
        {tableText("[3,3]", R"(["$","",""])"), Kind::dataCorrupted,
         "dataCorrupted at locales.*.symbols.*.pos: expected exactly two strings"},
        {tableText("[3,3]", R"(["$"])"), Kind::valueNotFound, "valueNotFound at locales.*.symbols.*.pos[1]"},
        {tableText("[3,3]", R"("$")"), Kind::typeMismatch, "typeMismatch at locales.*.symbols.*.pos"},
        // The invariants: "en-US" present, grouping sizes at least 1, digit counts not negative.
        {tableText("[3,3]", R"(["$",""])", R"({"USD":2})", "en-GB"), Kind::dataCorrupted,
         "dataCorrupted at locales: the table has no entry for en-US"},
        {tableText("[0,3]"), Kind::dataCorrupted, "dataCorrupted at locales.*.grouping: grouping sizes must be at least 1"},
        {tableText("[3,0]"), Kind::dataCorrupted, "dataCorrupted at locales.*.grouping: grouping sizes must be at least 1"},
        {tableText("[3,3]", R"(["$",""])", R"({"USD":-1})"), Kind::dataCorrupted,
         "dataCorrupted at currencyDigits.*: the digit count must not be negative"},
        {tableText("[3,3]", R"(["$",""])", R"({"USD":2})", "en-US", "-1"), Kind::dataCorrupted,
         "dataCorrupted at locales.*.minimumGroupingDigits: the digit count must not be negative"},
        {tableText("[3,3]", R"(["$",""])", R"({"USD":1e12})"), Kind::dataCorrupted,
         "dataCorrupted at currencyDigits.*: the number does not fit"},
    };
    for (const auto& c : cases) {
        try {
            decode(c.text);
            ADD_FAILURE() << "decoded: " << c.text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.text << "\n" << error.what();
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.text << "\n" << error.what();
        }
    }
}

TEST(CurrencyFormatTable, ThePartsReadOneByOneAreTheWholeTablesParts) {
    const auto file = ResourceBundle::module().resourcePath(resourceName, resourceExtension);
    ASSERT_TRUE(file);
    detail::PartialTable parts(*file);
    const Table& whole = table();
    for (const auto& [localeID, localeRules] : whole.locales) {
        ASSERT_EQ(parts.rules(localeID), localeRules) << localeID;
    }
    EXPECT_EQ(&parts.rules("no-such-locale"), &parts.rules("en-US"));
    EXPECT_EQ(parts.currencyDigits(), whole.currencyDigits);
}

TEST(CurrencyFormatTable, ConcurrentFirstLookupsOfALocaleGetOneRules) {
    const test::TemporaryDirectory folder;
    test::writeFile(folder.path() / "table.json", tableText());
    detail::PartialTable parts(folder.path() / "table.json");
    std::vector<std::future<const LocaleRules*>> lookups;
    for (int i = 0; i < 8; ++i) {
        lookups.push_back(std::async(std::launch::async, [&parts, i] { return &parts.rules(i % 2 ? "en-US" : "fr-FR"); }));
    }
    const LocaleRules* first = lookups.front().get();
    for (std::size_t i = 1; i < lookups.size(); ++i) {
        EXPECT_EQ(lookups[i].get(), first);
    }
    EXPECT_EQ(*first, decode(tableText()).locales.at("en-US"));
}

TEST(CurrencyFormatTableDeathTest, APartThatIsReadBrokenStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::TemporaryDirectory folder;
    EXPECT_DEATH(detail::PartialTable(folder.path() / "absent.json").rules("en-US"),
                 "currency format table: the resource cannot be read");
    EXPECT_DEATH(detail::PartialTable(folder.path()).rules("en-US"), "currency format table: the resource cannot be read");
    EXPECT_DEATH(detail::PartialTable(std::nullopt).currencyDigits(), "currency format table: the resource is missing");

    const struct {
        std::string text;
        const char* lookup;  // a locale, or "digits"
        const char* reason;
    } cases[] = {
        {tableText("[3,3,3]"), "en-US", "dataCorrupted at locales.*.grouping: expected exactly two integers"},
        {tableText("[0,3]"), "fr-FR", "dataCorrupted at locales.*.grouping: grouping sizes must be at least 1"},
        {tableText("[3,3]", R"(["$",""])", R"({"USD":2})", "en-GB"), "fr-FR", "the table has no entry for en-US"},
        {tableText("[3,3]", R"(["$",""])", R"({"USD":-1})"), "digits",
         "dataCorrupted at currencyDigits.*: the digit count must not be negative"},
        {R"({"currencyDigits":{}})", "en-US", "keyNotFound at locales"},
        {R"({"locales":{"en-US":{"digits":"0"}}})", "digits", "keyNotFound at currencyDigits"},
        {R"({"locales":{"en-US":[1,2}})", "en-US", "the data is not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::writeFile(folder.path() / "broken.json", c.text);
        detail::PartialTable parts(folder.path() / "broken.json");
        if (std::string_view(c.lookup) == "digits") {
            EXPECT_DEATH(parts.currencyDigits(), c.reason);
        } else {
            EXPECT_DEATH(parts.rules(c.lookup), c.reason);
        }
    }

    // Only what is read is checked: a broken locale never asked for does not stop the others.
    constexpr std::string_view opening = R"({"locales":{)";
    const std::string partlyBroken =
        std::string(opening) + R"("zz":{"grouping":"broken"},)" + tableText().substr(opening.size());
    EXPECT_THROW(decode(partlyBroken), DecodingError);
    test::writeFile(folder.path() / "partly.json", partlyBroken);
    detail::PartialTable parts(folder.path() / "partly.json");
    EXPECT_EQ(parts.rules("en-US"), decode(tableText()).locales.at("en-US"));
}

TEST(CurrencyFormatTableDeathTest, AMissingOrBrokenTableStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(detail::loadOrStop(std::nullopt), "currency format table: the resource is missing");

    const test::TemporaryDirectory folder;
    EXPECT_DEATH(detail::loadOrStop(folder.path() / "absent.json"), "currency format table: the resource cannot be read");
    test::writeFile(folder.path() / "broken.json", tableText("[3,3,3]"));
    EXPECT_DEATH(detail::loadOrStop(folder.path() / "broken.json"), "expected exactly two integers");
    test::writeFile(folder.path() / "good.json", tableText());
    EXPECT_EQ(detail::loadOrStop(folder.path() / "good.json"), decode(tableText()));

    // A table that somehow lacks "en-US" cannot serve a lookup that misses.
    Table withoutFallback = decode(tableText());
    withoutFallback.locales.emplace("de-DE", withoutFallback.locales.at("en-US"));
    withoutFallback.locales.erase("en-US");
    EXPECT_EQ(&rules(withoutFallback, "de-DE"), &withoutFallback.locales.at("de-DE"));
    EXPECT_DEATH(rules(withoutFallback, "fr-FR"), "no entry for en-US");
}

}  // namespace
}  // namespace outlayer
