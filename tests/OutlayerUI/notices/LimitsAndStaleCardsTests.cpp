/*
 * Checks SpendLimitText, which words, colours and draws a spend limit and names its card, and
 * StaleCardNotice, which summarises cards that have not been updated. Limits come from one helper
 * as a 500 USD limit with a chosen level and percent. Stale cards vary only in name, days and a
 * blocked flag.
 */
#include "OutlayerUI/notices/SpendLimitText.h"
#include "OutlayerUI/notices/StaleCardNotice.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

namespace outlayer {
namespace {

SpendLimit limit(SpendLevel level, std::int64_t percent, CurrencyMap notCounted = {}) {
    SpendLimit l;
    l.amount = 500;
    l.currency = "USD";
    l.percent = percent;
    l.level = level;
    l.notCounted = std::move(notCounted);
    return l;
}

TEST(SpendLimitText, WordsSymbolsTintsAndTexts) {
    struct Case {
        SpendLevel level;
        std::int64_t percent;
        std::optional<std::string_view> word;
        std::string_view symbol;
        NamedColor tint;
        std::string label, summary, caption;
    };
    // ok has no level word and shares the gauge symbol with warning, while critical switches to
    // the octagon in red. The bar caption puts the word after the percent, whereas label and
    // summary put it first.
    const Case cases[] = {
        {SpendLevel::ok, 40, std::nullopt, "gauge.with.dots.needle.67percent", NamedColor::secondary, " limit, 40%",
         "limit · 40%", "of $500.00 limit · 40%"},
        {SpendLevel::warning, 85, "near", "gauge.with.dots.needle.67percent", NamedColor::orange, "near limit, 85%",
         "near limit · 85%", "of $500.00 limit · 85% near"},
        {SpendLevel::critical, 120, "over", "exclamationmark.octagon.fill", NamedColor::red, "over limit, 120%",
         "over limit · 120%", "of $500.00 limit · 120% over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SpendLimitText::levelWord(c.level), c.word);
        EXPECT_EQ(SpendLimitText::symbol(c.level), c.symbol);
        EXPECT_EQ(SpendLimitText::tint(c.level), c.tint);
        const LimitCard card{"openai", "", "OpenAI", c.level, c.percent};
        EXPECT_EQ(SpendLimitText::cardLabel(card), c.label);
        EXPECT_EQ(SpendLimitText::cardSummary(card), c.summary);
        EXPECT_EQ(SpendLimitText::barCaption(limit(c.level, c.percent), "en-US"), c.caption);
    }
}

TEST(SpendLimitText, FillFractionAndArc) {
    // fillFraction divides the percent by 100 and clamps the result to 0 through 1, so −5 gives 0,
    // 42 gives 0.42 and 150 gives 1.
    EXPECT_EQ(SpendLimitText::fillFraction(-5), 0.0);
    EXPECT_EQ(SpendLimitText::fillFraction(42), 0.42);
    EXPECT_EQ(SpendLimitText::fillFraction(150), 1.0);

    // An inset of π points on a radius of 180 is one degree at each end: the room is 88 degrees.
    const double inset = std::numbers::pi;
    const auto half = SpendLimitText::fillArc(50, 0, 90, 180, inset);
    ASSERT_TRUE(half.has_value());
    EXPECT_DOUBLE_EQ(half->first, 1.0);
    // The half fill starts one degree after the 0 seam and ends at 1 + 0.5 × 88 = 45.
    EXPECT_DOUBLE_EQ(half->second, 45.0);
    const auto full = SpendLimitText::fillArc(150, 0, 90, 180, inset);
    ASSERT_TRUE(full.has_value());
    // 150% clamps to a full fill, so the arc ends at 1 + 88 = 89, one degree short of 90.
    EXPECT_DOUBLE_EQ(full->second, 89.0);
    // No arc is returned for a non-positive percent or a non-positive radius.
    EXPECT_EQ(SpendLimitText::fillArc(0, 0, 90, 180, inset), std::nullopt);
    EXPECT_EQ(SpendLimitText::fillArc(-10, 0, 90, 180, inset), std::nullopt);
    EXPECT_EQ(SpendLimitText::fillArc(50, 0, 90, 0, inset), std::nullopt);
    EXPECT_EQ(SpendLimitText::fillArc(50, 0, 90, -3, inset), std::nullopt);
    // Over a 2-degree span the one-degree insets at both ends leave 0 degrees to fill.
    EXPECT_EQ(SpendLimitText::fillArc(50, 0, 2, 180, inset), std::nullopt) << "the seams leave no room";
}

TEST(SpendLimitText, LimitInCurrencyAndUncountedSpend) {
    // The limit is returned only when its currency code matches exactly. A lower-case code does
    // not match, unlike in BalanceLabel.
    EXPECT_EQ(SpendLimitText::limitInCurrency(limit(SpendLevel::ok, 1), "USD"), limit(SpendLevel::ok, 1));
    EXPECT_EQ(SpendLimitText::limitInCurrency(limit(SpendLevel::ok, 1), "usd"), std::nullopt);
    EXPECT_EQ(SpendLimitText::limitInCurrency(std::nullopt, "USD"), std::nullopt);

    // Zero amounts are left out, so a map of zeros gives no text, just like an empty map.
    EXPECT_EQ(SpendLimitText::notCountedText(limit(SpendLevel::ok, 1, {{"USD", 0}, {"EUR", 0}}), "en-US"),
              std::nullopt);
    EXPECT_EQ(SpendLimitText::notCountedText(limit(SpendLevel::ok, 1), "en-US"), std::nullopt);
    // A negative amount is kept, with a no-break space after its code. The expected text lists CHF
    // before USD, drops the zero EUR and ends with "not counted".
    EXPECT_EQ(SpendLimitText::notCountedText(limit(SpendLevel::ok, 1, {{"USD", 2.5}, {"EUR", 0}, {"CHF", -1}}), "en-US"),
              "-CHF\u00A01.00 · $2.50 not counted");
}

TEST(SpendLimitText, DisplayNameComesFromTheProviderItemOfTheCard) {
    const auto item = [](std::string id, std::string name, ServiceItemKind kind) {
        ServiceItem i;
        i.id = std::move(id);
        i.kind = kind;
        i.displayName = std::move(name);
        return i;
    };
    // All three items share the provider id: a subscription item that must be ignored, the
    // provider's plain item and its instance item.
    const std::vector<ServiceItem> items = {item("openai", "Subscription", ServiceItemKind::subscription),
                                            item("openai", "OpenAI", ServiceItemKind::provider),
                                            item("openai:work", "OpenAI · Work", ServiceItemKind::provider)};
    // With instance key "work" the card matches the item "openai:work", and with an empty key it
    // matches the bare "openai" provider item. With no matching item, or an empty list, the card
    // keeps its own name.
    EXPECT_EQ(SpendLimitText::displayName(LimitCard{"openai", "work", "card name", SpendLevel::ok, 1}, items),
              "OpenAI · Work");
    EXPECT_EQ(SpendLimitText::displayName(LimitCard{"openai", "", "card name", SpendLevel::ok, 1}, items), "OpenAI");
    EXPECT_EQ(SpendLimitText::displayName(LimitCard{"aws", "", "Amazon", SpendLevel::ok, 1}, items), "Amazon");
    EXPECT_EQ(SpendLimitText::displayName(LimitCard{"openai", "work", "card name", SpendLevel::ok, 1}, {}), "card name");
}

// Unset days means the card was never updated.
StaleCard stale(std::string name, std::optional<std::int64_t> days, bool blocked = false) {
    return StaleCard{"id", "", std::move(name), days, blocked};
}

TEST(StaleCardNotice, NamesUpToThreeCardsAndSaysWhatToDo) {
    using Cards = std::optional<std::vector<StaleCard>>;
    struct Case {
        const char* name;
        Cards cards;
        bool canRefresh;
        std::optional<std::string> text;
    };
    // No list or an empty list gives no notice. Up to three cards are named with their age, and a
    // fourth or later collapses into "and N more". If every card is blocked the advice switches to
    // checking them. If no card was ever updated the text asks for a refresh, or is absent when
    // refreshing is impossible. A single card gets the refresh advice even with canRefresh false.
    const Case cases[] = {
        {"no list", std::nullopt, true, std::nullopt},
        {"empty list", Cards{std::vector<StaleCard>{}}, true, std::nullopt},
        {"one card", Cards{{stale("A", 3)}}, false, "Not updated: A (3d) — refresh for the latest numbers."},
        {"two cards", Cards{{stale("A", 3), stale("B", std::nullopt)}}, true,
         "Not updated: A (3d) and B (never) — refresh for the latest numbers."},
        {"exactly three", Cards{{stale("A", 3), stale("B", 5), stale("C", 0)}}, true,
         "Not updated: A (3d), B (5d) and C (0d) — refresh for the latest numbers."},
        {"four cards", Cards{{stale("A", 3), stale("B", 5), stale("C", std::nullopt), stale("D", 1)}}, true,
         "Not updated: A (3d), B (5d), C (never) and 1 more — refresh for the latest numbers."},
        {"all blocked", Cards{{stale("A", 3, true), stale("B", std::nullopt, true)}}, false,
         "Not updated: A (3d) and B (never) — these can't connect — check them."},
        {"never updated, can refresh", Cards{{stale("A", std::nullopt), stale("B", std::nullopt, true)}}, true,
         "No usage fetched yet — refresh to pull your data."},
        {"never updated, cannot refresh", Cards{{stale("A", std::nullopt), stale("B", std::nullopt, true)}}, false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StaleCardNotice::text(c.cards, c.canRefresh), c.text);
    }
}

}  // namespace
}  // namespace outlayer
