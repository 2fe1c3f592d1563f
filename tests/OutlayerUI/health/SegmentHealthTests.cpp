/*
 * Checks how SegmentHealth turns a provider card, a run issue, a service item or a folded group of
 * items into a level, symbol, tint and tooltip. It also checks how cards are named and when
 * ClientOutdatedNotice applies. The helpers below build ProviderInfo and ServiceItem values with
 * fixed names, and each test feeds them to one factory (fromProvider, fromProviderWithIssue,
 * fromItem, fromMembers). The results are compared field by field, or through tooltip(now) against
 * one fixed clock. Cards are looked up by id, or by id and instance key joined with a colon, and
 * that same key selects entries in the unservable-card map.
 */
#include "HealthPrinters.h"

#include "OutlayerUI/health/ClientOutdatedNotice.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using namespace std::chrono;
using Text = std::optional<std::string>;

// Fixed clock for every tooltip(now) call. The healthy cases set lastFetchedAt five minutes
// earlier, which is where their "Updated 5m ago" comes from.
const SegmentHealth::TimePoint now = sys_days{2026y / 2 / 10} + 12h;

// Base card used throughout: id "openai" with instance key "work", so its lookup key is
// "openai:work". It has a display name but sets no short name or instance label, and only the
// status and last error vary.
ProviderInfo provider(Text status, Text lastError = std::nullopt) {
    ProviderInfo info;
    info.id = "openai";
    info.displayName = "OpenAI";
    info.instanceKey = "work";
    info.enabled = true;
    info.lastStatus = std::move(status);
    info.lastError = std::move(lastError);
    return info;
}

TEST(SegmentHealth, LevelSymbolAndTintFollowTheProvidersStatus) {
    struct Case {
        Text status;
        CardHealth level;
        const char* symbol;
        NamedColor tint;
    };
    // success and skipped count as healthy, rate_limited as failed and reauth_required as reauth.
    // Both refreshing and a missing status leave the segment unknown, with an empty symbol and a
    // clear tint.
    const Case cases[] = {
        {"success", CardHealth::healthy, "checkmark.circle.fill", NamedColor::green},
        {"skipped", CardHealth::healthy, "checkmark.circle.fill", NamedColor::green},
        {"rate_limited", CardHealth::failed, "exclamationmark.triangle.fill", NamedColor::orange},
        {"reauth_required", CardHealth::reauth, "exclamationmark.octagon.fill", NamedColor::red},
        {"refreshing", CardHealth::unknown, "", NamedColor::clear},
        {std::nullopt, CardHealth::unknown, "", NamedColor::clear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.value_or("(none)"));
        // Whatever the status, the fallback name and the unservable-card map pass through
        // unchanged, and without a run issue no tooltip override is set.
        const SegmentHealth health = SegmentHealth::fromProvider(provider(c.status), "OpenAI", {{"x", "y"}});
        EXPECT_EQ(health.level, c.level);
        EXPECT_EQ(health.symbol, c.symbol);
        EXPECT_EQ(health.tint, c.tint);
        EXPECT_EQ(health.needsAttention(), c.level.needsAttention());
        EXPECT_EQ(health.fallbackName, "OpenAI");
        EXPECT_EQ(health.unservableCards.size(), 1U);
        EXPECT_EQ(health.tooltipOverride, std::nullopt);
    }
    // Without a card the segment stays unknown and its tooltip is empty, even though a fallback
    // name is given.
    const SegmentHealth none = SegmentHealth::fromProvider(std::nullopt, "Figma", {});
    EXPECT_EQ(none.level, CardHealth::unknown);
    EXPECT_EQ(none.tooltip(now), "");
}

TEST(SegmentHealth, TheServicesFailureWinsOverARunIssue) {
    const RunIssue reauthIssue(CardHealth::reauth, "Sign in again at the provider.");
    const RunIssue failedIssue(CardHealth::failed, "Quota exceeded.");

    // A card whose own status is failed keeps its failed level and its provider, and the reauth
    // issue is ignored.
    const SegmentHealth failing = SegmentHealth::fromProviderWithIssue(provider("failed"), reauthIssue, {});
    EXPECT_EQ(failing.level, CardHealth::failed);
    EXPECT_TRUE(failing.provider.has_value());
    EXPECT_EQ(failing.fallbackName, "OpenAI");

    // When the card is healthy or has no status, the issue replaces it. Level, symbol and tint
    // come from the issue, the provider, fallback name and unservable cards are dropped, and the
    // issue's message becomes the tooltip.
    for (const Text& status : {Text("success"), Text(std::nullopt)}) {
        SCOPED_TRACE(status.value_or("(none)"));
        const SegmentHealth fromIssue = SegmentHealth::fromProviderWithIssue(provider(status), reauthIssue, {{"k", "v"}});
        EXPECT_EQ(fromIssue.level, CardHealth::reauth);
        EXPECT_EQ(fromIssue.symbol, "exclamationmark.octagon.fill");
        EXPECT_EQ(fromIssue.tint, NamedColor::red);
        EXPECT_EQ(fromIssue.provider, std::nullopt);
        EXPECT_EQ(fromIssue.fallbackName, "");
        EXPECT_TRUE(fromIssue.unservableCards.empty());
        EXPECT_EQ(fromIssue.tooltip(now), "Sign in again at the provider.");
    }
    // A failed issue also outranks a healthy card, while no issue leaves the card's own healthy
    // level.
    EXPECT_EQ(SegmentHealth::fromProviderWithIssue(provider("success"), failedIssue, {}).level, CardHealth::failed);
    EXPECT_EQ(SegmentHealth::fromProviderWithIssue(provider("success"), std::nullopt, {}).level, CardHealth::healthy);
}

TEST(SegmentHealth, FailureAndSignInTooltips) {
    // A failure tooltip starts with the card's last error. With status 429 and code rate_limit, a
    // status sentence and a remedy follow it.
    ProviderInfo limited = provider("rate_limited", "Too many requests.");
    limited.lastErrorStatus = 429;
    limited.lastErrorCode = "rate_limit";
    ProviderInfo hinted = provider("failed", "Bad key.");
    hinted.lastErrorCode = "auth";
    hinted.lastErrorStatus = 404;  // no sentence for this status
    ProviderInfo unhelpful = provider("failed", "Odd.");
    unhelpful.lastErrorCode = "unsupported";
    // A reauth card with an empty error falls back to the sign-in sentence. That sentence names
    // the short name alone, even though an instance label is set.
    ProviderInfo shortNamed = provider("reauth_required", "");
    shortNamed.shortName = "OAI";
    shortNamed.instanceLabel = "Work";
    // With an empty short name the sign-in sentence uses the display name instead.
    ProviderInfo emptyShort = provider("reauth_required");
    emptyShort.shortName = "";
    struct Case {
        const char* name;
        SegmentHealth health;
        std::string tooltip;
    };
    // A code with no remedy leaves the error alone, and an empty error on a failed card gives the
    // generic retry sentence. A reauth card with an error shows just that error, and the override
    // row shows a run issue's message beating a healthy card.
    const Case cases[] = {
        {"failed, status and remedy", SegmentHealth::fromProvider(limited, "", {}),
         "Too many requests. The service is rate-limiting these requests. Try Refresh again."},
        {"failed, remedy from the hint", SegmentHealth::fromProvider(hinted, "", {}),
         "Bad key. Check this service's credentials in the web app."},
        {"failed, error alone", SegmentHealth::fromProvider(unhelpful, "", {}), "Odd."},
        {"failed, no error", SegmentHealth::fromProvider(provider("failed", ""), "", {}),
         "Last refresh failed — try Refresh again."},
        {"reauth, the card's error", SegmentHealth::fromProvider(provider("reauth_required", "Token revoked."), "", {}),
         "Token revoked."},
        {"reauth, short name", SegmentHealth::fromProvider(shortNamed, "", {}),
         "Sign-in expired — reconnect OAI in the web app."},
        {"reauth, empty short name", SegmentHealth::fromProvider(emptyShort, "", {}),
         "Sign-in expired — reconnect OpenAI in the web app."},
        {"override", SegmentHealth::fromProviderWithIssue(provider("success"), RunIssue(CardHealth::failed, "Nope."), {}),
         "Nope."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.health.tooltip(now), c.tooltip);
    }
    // A default segment with no provider still words a reauth tooltip, naming fallbackName instead
    // of a card.
    SegmentHealth orphan;
    orphan.level = CardHealth::reauth;
    orphan.fallbackName = "Anthropic";
    EXPECT_EQ(orphan.tooltip(now), "Sign-in expired — reconnect Anthropic in the web app.");
}

TEST(SegmentHealth, HealthyTooltipsSayWhenAndWhatIsMissing) {
    // Builds a healthy card fetched five minutes before now, then lets each case adjust fields.
    // The results are copied into the table below.
    const auto healthy = [](auto adjust) {
        ProviderInfo info = provider("success");
        info.lastFetchedAt = "2026-02-10T11:55:00Z";
        adjust(info);
        return info;
    };
    const ProviderInfo fresh = healthy([](ProviderInfo&) {});
    // windowComplete false appends the month note after the age, with its first letter lowered and
    // a period added. nullopt, as in the next card, appends nothing.
    const ProviderInfo incomplete = healthy([](ProviderInfo& p) { p.windowComplete = false; });
    const ProviderInfo completeUnknown = healthy([](ProviderInfo& p) { p.windowComplete = std::nullopt; });
    // A skip with a reason shows its last error as the detail, first letter lowered even for a
    // non-ASCII capital. That detail takes the place of the month note that windowComplete false
    // would otherwise add.
    const ProviderInfo quietSkip = healthy([](ProviderInfo& p) {
        p.lastStatus = "skipped";
        p.lastSkipReason = "no_credentials";
        p.lastError = "Éléments are subscription-only";
        p.windowComplete = false;
    });
    // Without a skip reason the last error is not shown at all.
    const ProviderInfo skipWithoutReason = healthy([](ProviderInfo& p) {
        p.lastStatus = "skipped";
        p.lastError = "Ignored";
    });
    // An unknown credential kind with the matching skip reason. When the unservable map holds the
    // card's key "openai:work", ClientOutdatedNotice's sentence replaces the last error. Keyed
    // only by "openai" it does not match, and the last error shows instead.
    const ProviderInfo outdated = healthy([](ProviderInfo& p) {
        p.credentialKind = "passkey_v9";
        p.lastStatus = "skipped";
        p.lastSkipReason = "unsupported_credential_kind";
        p.lastError = "credential kind not supported";
    });
    // A time that does not parse drops the age, so the tooltip becomes "Up to date".
    const ProviderInfo unparsable = healthy([](ProviderInfo& p) { p.lastFetchedAt = "yesterday"; });
    // With no time the detail stands alone, capitalised and without a trailing period.
    const ProviderInfo unparsableIncomplete = healthy([](ProviderInfo& p) {
        p.lastFetchedAt = std::nullopt;
        p.windowComplete = false;
    });
    const SegmentHealth::UnservableCards lag = {{"openai:work", "unsupported_credential_kind"}};
    struct Case {
        const char* name;
        ProviderInfo info;
        SegmentHealth::UnservableCards cards;
        std::string tooltip;
    };
    const Case cases[] = {
        {"fresh", fresh, {}, "Updated 5m ago"},
        {"incomplete month", incomplete, {}, "Updated 5m ago — hasn't finished loading this month's data yet."},
        {"completeness unknown", completeUnknown, {}, "Updated 5m ago"},
        {"quiet skip before the month note", quietSkip, {}, "Updated 5m ago — éléments are subscription-only."},
        {"skip without a reason", skipWithoutReason, {}, "Updated 5m ago"},
        {"client outdated first", outdated, lag, "Updated 5m ago — update Outlayer to track this connection again."},
        {"lag code for another card", outdated, {{"openai", "unsupported_credential_kind"}},
         "Updated 5m ago — credential kind not supported."},
        {"unparsable time", unparsable, {}, "Up to date"},
        {"no time, detail alone", unparsableIncomplete, {}, "Hasn't finished loading this month's data yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SegmentHealth::fromProvider(c.info, "", c.cards).tooltip(now), c.tooltip);
    }
}

// providerID is the id up to the first colon, or the whole id when there is none, because find
// then returns npos and substr keeps everything.
ServiceItem item(std::string id, std::string name, ServiceItemKind kind = ServiceItemKind::provider) {
    ServiceItem i;
    i.id = std::move(id);
    i.providerID = i.id.substr(0, i.id.find(':'));
    i.kind = kind;
    i.displayName = std::move(name);
    return i;
}

// Clearing the instance key makes the card's lookup key its bare id, matching how the maps below
// are keyed.
ProviderInfo card(std::string id, Text status) {
    ProviderInfo info = provider(std::move(status));
    info.id = std::move(id);
    info.instanceKey = "";
    return info;
}

TEST(SegmentHealth, ItemsReadTheirCardOrStayUnknown) {
    // The issue under "figma" has no matching card, and the figma item below must still come out
    // unknown.
    const SegmentHealth::ProvidersByKey providers = {{"openai:work", provider("success")}, {"aws", card("aws", "failed")}};
    const RunIssue::Map issues = {{"openai:work", RunIssue(CardHealth::reauth, "Token revoked.")},
                                  {"figma", RunIssue(CardHealth::failed, "Not a card.")}};
    const SegmentHealth::UnservableCards lag = {{"openai:work", "unsupported_plan_kind"}};

    // The item finds its card under "openai:work", and the run issue for that key takes over the
    // level and tooltip.
    const SegmentHealth withIssue = SegmentHealth::fromItem(item("openai:work", "OpenAI · Work"), providers, issues, lag);
    EXPECT_EQ(withIssue.level, CardHealth::reauth);
    EXPECT_EQ(withIssue.tooltip(now), "Token revoked.");

    // A failing card with no issue keeps the whole unservable map, unlike the issue path, which
    // drops it.
    const SegmentHealth failing = SegmentHealth::fromItem(item("aws", "AWS"), providers, issues, lag);
    EXPECT_EQ(failing.level, CardHealth::failed);
    EXPECT_EQ(failing.unservableCards, lag);

    // Subscription items stay unknown even when a card (aws) or an issue (figma) shares their id,
    // and so does a provider item with no card (slack). Each falls back to the item's display name
    // with nothing else set.
    for (const ServiceItem& other : {item("figma", "Figma", ServiceItemKind::subscription), item("slack", "Slack"),
                                     item("aws", "AWS", ServiceItemKind::subscription)}) {
        SCOPED_TRACE(other.displayName);
        const SegmentHealth unknown = SegmentHealth::fromItem(other, providers, issues, lag);
        EXPECT_EQ(unknown.level, CardHealth::unknown);
        EXPECT_EQ(unknown.symbol, "");
        EXPECT_EQ(unknown.tint, NamedColor::clear);
        EXPECT_EQ(unknown.provider, std::nullopt);
        EXPECT_EQ(unknown.fallbackName, other.displayName);
        EXPECT_TRUE(unknown.unservableCards.empty());
        EXPECT_EQ(unknown.tooltip(now), "");
    }
}

TEST(SegmentHealth, AFoldedGroupIsRepresentedByItsWorstMember) {
    const SegmentHealth::ProvidersByKey providers = {{"b", card("b", "failed")},
                                                     {"a", card("a", "reauth_required")},
                                                     {"c", card("c", "success")},
                                                     {"d", card("d", "rate_limited")}};
    const RunIssue::Map issues = {{"c", RunIssue(CardHealth::failed, "Run failed.")}};

    // No segment results for an empty group, for members without cards, or when every member with
    // a card is healthy.
    EXPECT_EQ(SegmentHealth::fromMembers({}, providers, issues), std::nullopt);
    EXPECT_EQ(SegmentHealth::fromMembers({item("x", "X"), item("y", "Y", ServiceItemKind::subscription)}, providers, {}),
              std::nullopt);
    EXPECT_EQ(SegmentHealth::fromMembers({item("c", "C")}, providers, {}), std::nullopt) << "healthy members only";

    // x has no card and is skipped. The reauth member a represents the group although b comes
    // first, and the tooltip sorts the names of members needing attention.
    const auto group = SegmentHealth::fromMembers({item("b", "B"), item("a", "A"), item("x", "X")}, providers, issues);
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->level, CardHealth::reauth);
    EXPECT_EQ(group->provider->id, "a");
    EXPECT_EQ(group->tooltip(now), "Needs attention: A, B");

    // d is rate_limited and so failed, c is healthy but carries a failed run issue, and b is
    // failed.
    const auto failures = SegmentHealth::fromMembers({item("d", "Zed"), item("c", "Cee"), item("b", "Bee")}, providers,
                                                     issues);
    ASSERT_TRUE(failures.has_value());
    EXPECT_EQ(failures->provider->id, "d") << "without a sign-in problem the first member that needs attention";
    EXPECT_EQ(failures->tooltip(now), "Needs attention: Bee, Cee, Zed") << "a run issue counts for a healthy card";
}

// An empty short name and label give just the display name, and a short name with a label are
// joined with " · ".
TEST(SegmentHealth, CardNames) {
    ProviderInfo info = provider("success");
    EXPECT_EQ(SegmentHealth::cardName(info), "OpenAI");
    info.instanceLabel = "";
    info.shortName = "";
    EXPECT_EQ(SegmentHealth::cardName(info), "OpenAI");
    info.shortName = "OAI";
    info.instanceLabel = "Work";
    EXPECT_EQ(SegmentHealth::cardName(info), "OAI · Work");
}

// text(kind, code) gives the notice for unsupported_plan_kind with any kind. For
// unsupported_credential_kind it gives it only when the kind is one this client does not know. A
// known kind, an absent kind, another code or no code give nothing.
TEST(ClientOutdatedNotice, NamesCardsThisClientCannotServe) {
    const Text notice = "Update Outlayer to track this connection again";
    struct Case {
        const char* name;
        Text kind, code;
        Text expected;
    };
    const Case cases[] = {
        {"no code", "passkey_v9", std::nullopt, std::nullopt},
        {"plan kind", "vault_key", "unsupported_plan_kind", notice},
        {"credential kind still unknown", "passkey_v9", "unsupported_credential_kind", notice},
        {"credential kind learned since", "oauth_mint", "unsupported_credential_kind", std::nullopt},
        {"absent kind counts as a vault key", std::nullopt, "unsupported_credential_kind", std::nullopt},
        {"other code", "passkey_v9", "no_credentials", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClientOutdatedNotice::text(c.kind, c.code), c.expected);
        // Omitted flags behave like two false ones, and setting either flag to true suppresses the
        // notice in every case.
        EXPECT_EQ(ClientOutdatedNotice::text(c.kind, c.code, false, false), c.expected);
        EXPECT_EQ(ClientOutdatedNotice::text(c.kind, c.code, true, false), std::nullopt);
        EXPECT_EQ(ClientOutdatedNotice::text(c.kind, c.code, false, true), std::nullopt);
    }
}

}  // namespace
}  // namespace outlayer
