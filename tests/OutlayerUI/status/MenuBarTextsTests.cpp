#include "OutlayerUI/status/MenuBarMarker.h"
#include "OutlayerUI/status/MenuBarTitle.h"
#include "OutlayerUI/status/QuietCardNote.h"
#include "OutlayerUI/status/UpdateActionTitle.h"

#include <gtest/gtest.h>

#include <string>

namespace outlayer {
namespace {

using Text = std::optional<std::string>;

TEST(MenuBarMarker, AttentionWinsAndGlyphsUseTextPresentation) {
    EXPECT_EQ(MenuBarMarker::decide(true, true), MenuBarMarker::warning);
    EXPECT_EQ(MenuBarMarker::decide(true, false), MenuBarMarker::warning);
    EXPECT_EQ(MenuBarMarker::decide(false, true), MenuBarMarker::updateAvailable);
    EXPECT_EQ(MenuBarMarker::decide(false, false), MenuBarMarker::none);
    EXPECT_EQ(MenuBarMarker(MenuBarMarker::warning).glyph(), "\xE2\x9A\xA0\xEF\xB8\x8E");
    EXPECT_EQ(MenuBarMarker(MenuBarMarker::updateAvailable).glyph(), "\xE2\x86\x91\xEF\xB8\x8E");
    EXPECT_EQ(MenuBarMarker(MenuBarMarker::none).glyph(), std::nullopt);
}

TEST(MenuBarTitle, SpendInTheChosenCurrencyWithTheBalanceOnRequest) {
    const CurrencyMap spend = {{"USD", 40.0}, {"EUR", 12.9}};
    const CurrencyMap balance = {{"USD", 250.75}};
    const auto mtd = MenuBarDisplayMode::mtd;
    const auto both = MenuBarDisplayMode::mtdAndBalance;
    struct Case {
        const char* name;
        bool configured;
        Text currency;
        std::optional<CurrencyMap> spend;
        std::optional<CurrencyMap> balance;
        MenuBarDisplayMode mode;
        std::string locale;
        std::string title;
    };
    const Case cases[] = {
        {"not configured", false, "USD", spend, balance, both, "en-US", "—"},
        {"no summary yet", true, "USD", std::nullopt, balance, both, "en-US", "—"},
        {"alphabetically first currency", true, std::nullopt, spend, std::nullopt, mtd, "en-US", "€12"},
        {"preferred currency", true, "USD", spend, std::nullopt, mtd, "en-US", "$40"},
        {"preferred currency without spend", true, "GBP", spend, std::nullopt, mtd, "en-US", "£0"},
        {"empty totals", true, std::nullopt, CurrencyMap{}, std::nullopt, mtd, "en-US", "$0"},
        {"with balance", true, "USD", spend, balance, both, "en-US", "$40/$250"},
        {"balance only in mtdAndBalance", true, "USD", spend, balance, mtd, "en-US", "$40"},
        {"balance lacks the currency", true, std::nullopt, spend, balance, both, "en-US", "€12"},
        {"empty balance totals", true, "USD", spend, CurrencyMap{}, both, "en-US", "$40"},
        {"display locale", true, "EUR", CurrencyMap{{"EUR", 1234.99}}, CurrencyMap{{"EUR", 5.5}}, both, "de-DE",
         "1.234\u00A0€/5\u00A0€"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarTitle::text(c.configured, c.currency, c.spend, c.balance, c.mode, c.locale), c.title);
    }
}

TEST(QuietCardNote, OnlyAQuietSkipWithReasonAndMessage) {
    struct Case {
        const char* name;
        Text status, error, reason;
        bool refreshing, attention;
        Text note;
    };
    const Case cases[] = {
        {"quiet skip", "skipped", "Subscription only.", "no_credentials", false, false, "Subscription only."},
        {"status spelled otherwise", "Skipped", "Subscription only.", "no_credentials", false, false, std::nullopt},
        {"no status", std::nullopt, "Subscription only.", "no_credentials", false, false, std::nullopt},
        {"empty reason", "skipped", "Subscription only.", "", false, false, std::nullopt},
        {"no reason", "skipped", "Subscription only.", std::nullopt, false, false, std::nullopt},
        {"empty message", "skipped", "", "no_credentials", false, false, std::nullopt},
        {"refreshing", "skipped", "Subscription only.", "no_credentials", true, false, std::nullopt},
        {"needs attention", "skipped", "Subscription only.", "no_credentials", false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuietCardNote::text(c.status, c.error, c.reason, c.refreshing, c.attention), c.note);
    }
    EXPECT_EQ(QuietCardNote::firstAvailable("a", "b", "c"), "a");
    EXPECT_EQ(QuietCardNote::firstAvailable(std::nullopt, "", "c"), "");
    EXPECT_EQ(QuietCardNote::firstAvailable(std::nullopt, std::nullopt, "c"), "c");
}

TEST(UpdateActionTitle, WithAndWithoutAVersion) {
    EXPECT_EQ(UpdateActionTitle::title(std::nullopt), "Check for Updates…");
    EXPECT_EQ(UpdateActionTitle::title("2.1.0"), "Update to 2.1.0…");
}

}  // namespace
}  // namespace outlayer
