#include "OutlayerKit/refresh/CardHealth.h"
#include "OutlayerKit/refresh/CardRemediation.h"
#include "OutlayerKit/refresh/RunEntryOutcome.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace outlayer {
namespace {

using Status = std::optional<std::string>;

TEST(CardHealth, StatusTextsMapExactly) {
    const std::pair<Status, CardHealth> cases[] = {
        {std::nullopt, CardHealth::unknown},
        {"success", CardHealth::healthy},
        {"skipped", CardHealth::healthy},
        {"cancelled", CardHealth::healthy},
        {"failed", CardHealth::failed},
        {"rate_limited", CardHealth::failed},
        {"forward_cap_exceeded", CardHealth::failed},
        {"reauth_required", CardHealth::reauth},
        {"refreshing", CardHealth::unknown},
        {"Success", CardHealth::unknown},
        {" success", CardHealth::unknown},
        {"", CardHealth::unknown},
    };
    for (const auto& [status, health] : cases) {
        SCOPED_TRACE(status.value_or("(none)"));
        EXPECT_EQ(CardHealth::fromStatus(status), health);
    }
}

TEST(CardHealth, RawValuesAttentionAndHashing) {
    const std::pair<CardHealth, bool> cases[] = {
        {CardHealth::healthy, false}, {CardHealth::failed, true}, {CardHealth::reauth, true}, {CardHealth::unknown, false}};
    std::unordered_set<CardHealth> seen;
    for (const auto& [health, attention] : cases) {
        EXPECT_EQ(CardHealth::fromRawValue(health.rawValue()), health);
        EXPECT_EQ(health.needsAttention(), attention) << health.rawValue();
        seen.insert(health);
    }
    EXPECT_EQ(seen.size(), 4U);
    EXPECT_EQ(CardHealth::fromRawValue("Healthy"), std::nullopt);
    EXPECT_EQ(CardHealth(CardHealth::reauth).rawValue(), "reauth");
}

ProviderInfo provider(std::string id, bool enabled, Status lastStatus) {
    ProviderInfo info;
    info.id = std::move(id);
    info.enabled = enabled;
    info.lastStatus = std::move(lastStatus);
    return info;
}

TEST(CardHealth, AnyNeedsAttentionCountsOnlyEnabledProvidersWithAStatus) {
    EXPECT_FALSE(CardHealth::anyNeedsAttention({}));
    EXPECT_FALSE(CardHealth::anyNeedsAttention({provider("a", false, "failed"), provider("b", true, std::nullopt),
                                                provider("c", true, "success"), provider("d", true, "refreshing")}));
    EXPECT_TRUE(CardHealth::anyNeedsAttention({provider("a", true, "success"), provider("b", true, "reauth_required")}));
    EXPECT_TRUE(CardHealth::anyNeedsAttention({provider("a", true, "rate_limited")}));
}

TEST(RunEntryOutcome, StatusesReadAsOutcomes) {
    const std::pair<Status, RunEntryOutcome> cases[] = {
        {"refreshing", RunEntryOutcome::stillRefreshing()},
        {"success", RunEntryOutcome::succeeded()},
        {"skipped", RunEntryOutcome::succeeded()},
        {"cancelled", RunEntryOutcome::succeeded()},
        {"failed", RunEntryOutcome::needsAttention(CardHealth::failed)},
        {"forward_cap_exceeded", RunEntryOutcome::needsAttention(CardHealth::failed)},
        {"reauth_required", RunEntryOutcome::needsAttention(CardHealth::reauth)},
        {"Refreshing", RunEntryOutcome::unrecognized("Refreshing")},
        {"pending", RunEntryOutcome::unrecognized("pending")},
        {std::nullopt, RunEntryOutcome::unrecognized("no state")},
    };
    for (const auto& [status, outcome] : cases) {
        SCOPED_TRACE(status.value_or("(none)"));
        EXPECT_EQ(RunEntryOutcome::fromStatus(status), outcome);
        EXPECT_EQ(RunEntryOutcome::fromStatus(status).isNotSucceeded(), outcome != RunEntryOutcome::succeeded());
    }
}

TEST(RunEntryOutcome, TallyCountsEachCaseOnce) {
    using Tally = RunEntryOutcome::RunTally;
    EXPECT_EQ(Tally::of({}), Tally{});
    EXPECT_TRUE(Tally::of({}).isAllClear());

    const Tally clear = Tally::of({RunEntryOutcome::succeeded(), RunEntryOutcome::succeeded()});
    EXPECT_EQ(clear, (Tally{2, 0, 0, 0}));
    EXPECT_TRUE(clear.isAllClear());

    const Tally mixed = Tally::of({RunEntryOutcome::succeeded(), RunEntryOutcome::needsAttention(CardHealth::reauth),
                                   RunEntryOutcome::needsAttention(CardHealth::failed),
                                   RunEntryOutcome::unrecognized("no state"), RunEntryOutcome::stillRefreshing()});
    EXPECT_EQ(mixed, (Tally{5, 2, 1, 1}));
    EXPECT_FALSE(mixed.isAllClear());
    EXPECT_FALSE((Tally{1, 0, 0, 1}).isAllClear());
    EXPECT_FALSE((Tally{1, 0, 1, 0}).isAllClear());
}

TEST(CardRemediation, HintFirstThenStatusHealth) {
    struct Case {
        Status hint;
        Status status;
        CardRemediation expected;
    };
    const Case cases[] = {
        {"reauth_required", "success", CardRemediation::reconnect},
        {"auth", std::nullopt, CardRemediation::fixCredentials},
        {"config", "failed", CardRemediation::openSettings},
        {"rate_limit", "failed", CardRemediation::retry},
        {"transient", std::nullopt, CardRemediation::retry},
        {"unsupported", "failed", CardRemediation::none},
        {"schema", "success", CardRemediation::reportBug},
        {"internal", std::nullopt, CardRemediation::reportBug},
        {"Auth", "reauth_required", CardRemediation::reconnect},
        {"something_new", "failed", CardRemediation::retry},
        {std::nullopt, "rate_limited", CardRemediation::retry},
        {std::nullopt, "success", CardRemediation::none},
        {std::nullopt, "refreshing", CardRemediation::none},
        {std::nullopt, std::nullopt, CardRemediation::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint.value_or("(none)") + " / " + c.status.value_or("(none)"));
        EXPECT_EQ(ProviderFaultHint::remediation(c.hint, c.status), c.expected);
    }
}

TEST(CardRemediation, SentencesAndRawValues) {
    const std::pair<CardRemediation, std::optional<std::string_view>> cases[] = {
        {CardRemediation::none, std::nullopt},
        {CardRemediation::reconnect, "Reconnect this service in the web app."},
        {CardRemediation::fixCredentials, "Check this service's credentials in the web app."},
        {CardRemediation::openSettings, "Review this card's settings in the web app."},
        {CardRemediation::retry, "Try Refresh again."},
        {CardRemediation::reportBug, "Report a bug if this keeps happening."},
    };
    for (const auto& [remediation, text] : cases) {
        EXPECT_EQ(remediation.text(), text) << remediation.rawValue();
        EXPECT_EQ(CardRemediation::fromRawValue(remediation.rawValue()), remediation);
    }
    EXPECT_EQ(CardRemediation(CardRemediation::fixCredentials).rawValue(), "fixCredentials");
    EXPECT_EQ(CardRemediation::fromRawValue("Retry"), std::nullopt);
}

TEST(CardRemediation, HTTPStatusTexts) {
    const std::pair<std::optional<std::int64_t>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {401, "The service rejected the credentials (401)."},
        {403, "The service rejected the credentials (403)."},
        {429, "The service is rate-limiting these requests."},
        {500, "The service returned an error (500)."},
        {502, "The service returned an error (502)."},
        {599, "The service returned an error (599)."},
        {404, std::nullopt},
        {400, std::nullopt},
        {200, std::nullopt},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(ProviderFaultHint::httpStatusText(status), text) << status.value_or(-1);
    }
}

}  // namespace
}  // namespace outlayer
