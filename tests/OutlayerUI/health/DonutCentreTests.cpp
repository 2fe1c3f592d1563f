/*
 * Tests the donut health line, the note shown in its centre and the hover tracker.
 * DonutHealthLine::resolve picks needsAttention, silent or upToDate from an attention count, a
 * reauth flag, an optional keychain failure and an optional set of excluded card keys.
 * excludedCardKeys builds that set from stale cards and from enabled providers listed as lagging.
 * DonutCenterNote then lets a forecast replace only an up-to-date line. DonutHoverSource decides
 * which hovered key wins.
 */
#include "HealthPrinters.h"

#include "OutlayerUI/health/DonutCenterNote.h"
#include "OutlayerUI/health/DonutHealthLine.h"
#include "OutlayerUI/health/DonutHoverSource.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace outlayer {
namespace {

using Keys = std::optional<std::set<std::string>>;

TEST(DonutHealthLine, ResolvesAttentionThenSilenceThenUpToDate) {
    const auto locked = KeychainFailureKind::lockedScreen;
    struct Case {
        const char* name;
        std::int64_t count;
        bool reauth;
        std::optional<KeychainFailureKind> keychain;
        Keys excluded;
        DonutHealthLine line;
    };
    // A non-zero count (2 here) wins even alongside a keychain failure and exclusions. Otherwise,
    // a keychain failure or a non-empty exclusion set silences the line, while an empty set acts
    // like no set. The reauth flag alone leaves the line upToDate.
    const Case cases[] = {
        {"attention wins over everything", 2, true, locked, Keys{{"a"}}, DonutHealthLine::needsAttention(2, true)},
        {"unreadable keyring", 0, false, locked, std::nullopt, DonutHealthLine::silent()},
        {"excluded cards", 0, false, std::nullopt, Keys{{"a"}}, DonutHealthLine::silent()},
        {"empty exclusion", 0, false, std::nullopt, Keys{std::set<std::string>{}}, DonutHealthLine::upToDate()},
        {"nothing at all", 0, true, std::nullopt, std::nullopt, DonutHealthLine::upToDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DonutHealthLine::resolve(c.count, c.reauth, c.keychain, c.excluded), c.line);
    }
}

TEST(DonutHealthLine, TextsSymbolsAndTints) {
    struct Case {
        DonutHealthLine line;
        std::optional<std::string> text;
        std::optional<std::string_view> symbol;
        NamedColor tint;
    };
    // Text uses "needs" for 1 and "need" for other counts, as in "1 needs" and "3 need". A count
    // of zero or below has no text but keeps the symbol, and the reauth flag turns the tint from
    // orange to red.
    const Case cases[] = {
        {DonutHealthLine::upToDate(), "Up to date", "checkmark.circle.fill", NamedColor::green},
        {DonutHealthLine::needsAttention(1, false), "1 needs attention", "exclamationmark.triangle.fill",
         NamedColor::orange},
        {DonutHealthLine::needsAttention(3, true), "3 need attention", "exclamationmark.triangle.fill", NamedColor::red},
        {DonutHealthLine::needsAttention(0, false), std::nullopt, "exclamationmark.triangle.fill", NamedColor::orange},
        {DonutHealthLine::needsAttention(-2, true), std::nullopt, "exclamationmark.triangle.fill", NamedColor::red},
        {DonutHealthLine::silent(), std::nullopt, std::nullopt, NamedColor::clear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_EQ(c.line.text(), c.text);
        EXPECT_EQ(c.line.symbol(), c.symbol);
        EXPECT_EQ(c.line.tint(), c.tint);
    }
}

// Sets only the four fields this test varies; every other ProviderInfo field keeps its default.
ProviderInfo card(std::string id, std::string instance, bool enabled, std::optional<std::string> kind) {
    ProviderInfo info;
    info.id = std::move(id);
    info.instanceKey = std::move(instance);
    info.enabled = enabled;
    info.credentialKind = std::move(kind);
    return info;
}

TEST(DonutHealthLine, ExcludedCardsAreStaleOrNeedANewerClient) {
    const std::vector<ProviderInfo> providers = {
        card("aws", "prod", true, "vault_key"),
        card("figma", "", true, "passkey_v9"),
        card("old", "", false, "passkey_v9"),
        card("github", "org", true, "oauth_mint"),
    };
    // lag maps a card key to an unsupported-kind reason. As the expected sets show, a key is
    // id:instanceKey, or just the id when the instance is empty.
    const std::map<std::string, std::string> lag = {{"aws:prod", "unsupported_plan_kind"},
                                                    {"figma", "unsupported_credential_kind"},
                                                    {"old", "unsupported_plan_kind"},
                                                    {"github:org", "unsupported_credential_kind"}};
    const std::vector<StaleCard> stale = {{"openai", "work", "OpenAI", 3, false}, {"slack", "", "Slack", {}, true}};

    // github:org drops out even though lag lists it, and old drops out because it is disabled. The
    // stale cards contribute their own keys in the same id:instance or bare-id form.
    EXPECT_EQ(DonutHealthLine::excludedCardKeys(stale, providers, lag),
              (Keys{{"openai:work", "slack", "aws:prod", "figma"}}))
        << "disabled cards and kinds learned since are not excluded";
    EXPECT_EQ(DonutHealthLine::excludedCardKeys(std::nullopt, providers, lag), (Keys{{"aws:prod", "figma"}}));
    // No stale list and no lagging card give nullopt, whereas a present but empty stale list gives
    // an empty set. A lone lagging card whose kind is not excluded also yields nullopt.
    EXPECT_EQ(DonutHealthLine::excludedCardKeys(std::nullopt, providers, {}), std::nullopt);
    EXPECT_EQ(DonutHealthLine::excludedCardKeys(std::vector<StaleCard>{}, providers, {}),
              Keys{std::set<std::string>{}})
        << "a present but empty stale list stays present";
    EXPECT_EQ(DonutHealthLine::excludedCardKeys(std::nullopt, {card("github", "org", true, "oauth_mint")},
                                                {{"github:org", "unsupported_credential_kind"}}),
              std::nullopt);
}

// Only upToDate yields to a forecast. Without a forecast, upToDate stays, and attention or silent
// lines keep their place even when a forecast exists.
TEST(DonutCenterNote, AnUpToDateLineGivesWayToTheForecast) {
    const std::optional<std::string> forecast = "$1,234 forecast";
    EXPECT_EQ(DonutCenterNote::of(DonutHealthLine::upToDate(), forecast),
              DonutCenterNote{DonutCenterNote::Forecast{"$1,234 forecast"}});
    EXPECT_EQ(DonutCenterNote::of(DonutHealthLine::upToDate(), std::nullopt), DonutCenterNote{DonutHealthLine::upToDate()});
    EXPECT_EQ(DonutCenterNote::of(DonutHealthLine::needsAttention(1, false), forecast),
              DonutCenterNote{DonutHealthLine::needsAttention(1, false)});
    EXPECT_EQ(DonutCenterNote::of(DonutHealthLine::silent(), forecast), DonutCenterNote{DonutHealthLine::silent()});
}

// current() prefers label over ring. endLabelHover clears label only when given the label it
// currently holds, so a late end for an earlier label leaves the newer one in place.
TEST(DonutHoverSource, ALabelWinsAndOnlyItsOwnEndClearsIt) {
    DonutHoverSource hover;
    EXPECT_EQ(hover.current(), std::nullopt);
    hover.ring = "provider:aws";
    EXPECT_EQ(hover.current(), "provider:aws");
    hover.label = "provider:figma";
    EXPECT_EQ(hover.current(), "provider:figma");
    hover.label = "provider:slack";  // the pointer moved on to another label before the first one ended
    hover.endLabelHover("provider:figma");
    EXPECT_EQ(hover.current(), "provider:slack");
    hover.endLabelHover("provider:slack");
    EXPECT_EQ(hover.label, std::nullopt);
    EXPECT_EQ(hover.current(), "provider:aws");
}

}  // namespace
}  // namespace outlayer
