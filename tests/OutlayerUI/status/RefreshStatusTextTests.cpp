#include "OutlayerUI/status/RefreshStatusText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using namespace std::chrono;
using RefreshStatusText::TimePoint;
using Label = std::optional<std::string>;

EntryOutcome outcome(std::string state, Label label = std::nullopt, std::optional<std::string> errorMessage = {}) {
    EntryOutcome o;
    o.providerID = "openai";
    o.instanceKey = "work";
    o.instanceLabel = std::move(label);
    o.state = std::move(state);
    o.errorMessage = std::move(errorMessage);
    return o;
}

RefreshEvent started(Label label) { return {RefreshEvent::EntryStarted{"openai", "work", std::move(label)}}; }
RefreshEvent finished(std::string state, Label label = "Work") {
    return {RefreshEvent::EntryFinished{outcome(std::move(state), std::move(label))}};
}

TEST(RefreshStatusText, EventLinesNameTheCardByLabelOrProviderID) {
    const std::vector<std::pair<RefreshEvent, std::optional<std::string>>> cases = {
        {started("Work"), "Refreshing Work…"},
        {started(std::nullopt), "Refreshing openai…"},
        {started(""), "Refreshing openai…"},  // no "Refreshing …" with a gap
        {finished("success"), "Work done"},
        {finished("skipped"), "Work done"},
        {finished("failed"), "Work needs attention"},
        {finished("reauth_required", ""), "openai needs attention"},
        {finished("refreshing"), "Work still refreshing"},
        {finished("pending"), "Work — unreadable result"},
        {finished(""), "Work — unreadable result"},
        {{RefreshEvent::CancelFinalizeFailed{FailureCause<APIError>::domain(APIError::vaultRevisionConflict())}},
         std::nullopt},
    };
    for (const auto& [event, line] : cases) {
        SCOPED_TRACE(line.value_or("(none)"));
        EXPECT_EQ(RefreshStatusText::eventLine(event), line);
    }
}

TEST(RefreshStatusText, CompletionCountsWhatTheRunLeft) {
    const auto ok = RunEntryOutcome::succeeded();
    const auto failed = RunEntryOutcome::needsAttention(CardHealth::failed);
    const auto reauth = RunEntryOutcome::needsAttention(CardHealth::reauth);
    const auto odd = RunEntryOutcome::unrecognized("pending");
    const auto running = RunEntryOutcome::stillRefreshing();
    const std::vector<std::pair<std::vector<RunEntryOutcome>, std::string>> cases = {
        {{}, "Refresh complete."},
        {{ok, ok, ok}, "Refresh complete — 3 checked."},
        {{ok}, "Refresh complete — 1 checked."},
        {{running}, "Refresh not finished — 1 still refreshing."},
        {{failed, ok}, "Refresh complete — 1 needs attention."},
        {{failed, reauth, ok}, "Refresh complete — 2 need attention."},
        {{odd}, "Refresh complete — 1 result this version can't read. Update Outlayer."},
        {{failed, odd, odd}, "Refresh complete — 1 needs attention, 2 results this version can't read. Update Outlayer."},
        {{running, odd, reauth, running},
         "Refresh not finished — 1 needs attention, 1 result this version can't read, 2 still refreshing. Update "
         "Outlayer."},
    };
    for (const auto& [outcomes, text] : cases) {
        EXPECT_EQ(RefreshStatusText::completion(outcomes), text);
    }
}

TEST(RefreshStatusText, IssuesLeftByFinishedEntries) {
    struct Case {
        const char* name;
        EntryOutcome outcome;
        std::optional<RunIssue> issue;
    };
    const Case cases[] = {
        {"unrecognized", outcome("queued"),
         RunIssue(CardHealth::failed, "This version can't read this card's result (queued). Update Outlayer.")},
        {"failed with a message", outcome("failed", "Work", "Quota exceeded."),
         RunIssue(CardHealth::failed, "Quota exceeded.")},
        {"failed without a message", outcome("rate_limited", "Work", ""),
         RunIssue(CardHealth::failed, "Last refresh failed — try Refresh again.")},
        {"reauth with a message", outcome("reauth_required", "Work", "Token revoked."),
         RunIssue(CardHealth::reauth, "Token revoked.")},
        {"reauth, labelled", outcome("reauth_required", "Work"),
         RunIssue(CardHealth::reauth, "Sign-in expired — reconnect Work in the web app.")},
        {"reauth, no label", outcome("reauth_required", std::nullopt, ""),
         RunIssue(CardHealth::reauth, "Sign-in expired — reconnect openai in the web app.")},
        {"reauth, empty label", outcome("reauth_required", ""),
         RunIssue(CardHealth::reauth, "Sign-in expired — reconnect openai in the web app.")},
        {"succeeded", outcome("success", "Work", "ignored"), std::nullopt},
        {"still refreshing", outcome("refreshing"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto issue = RefreshStatusText::issue(c.outcome);
        ASSERT_EQ(issue.has_value(), c.issue.has_value());
        if (issue) {
            EXPECT_EQ(issue->health, c.issue->health);
            EXPECT_EQ(issue->message, c.issue->message);
            EXPECT_EQ(issue->serverBaseline, RunIssue::ServerBaseline::awaitingRead(0));
        }
    }
}

TEST(RefreshStatusText, FooterTakesTheFirstRuleThatMatches) {
    const std::unique_ptr<icu::TimeZone> newYork(icu::TimeZone::createTimeZone("America/New_York"));
    const icu::Locale en("en_US");
    const TimePoint now = sys_days{2026y / 1 / 15} + 15h + 30min;  // 10:30 in New York
    const TimePoint statusAt = sys_days{2026y / 1 / 15} + 15h + 5min;
    const TimePoint lastRun = now - 3h;
    const auto locked = KeychainFailureKind::lockedScreen;
    const auto unexpected = KeychainFailureKind::unexpected;
    constexpr const char* lockedText =
        "Computer is locked — showing the last saved figures; will update when you unlock.";
    constexpr const char* unavailableText = "Keyring unavailable — showing the last saved figures.";
    struct Case {
        const char* name;
        std::string status;
        std::optional<TimePoint> statusAt;
        bool refreshing;
        std::optional<KeychainFailureKind> keychain;
        std::optional<TimePoint> lastRun;
        std::string footer;
    };
    const Case cases[] = {
        {"1 running with a status", "Refreshing Work…", statusAt, true, locked, lastRun, "Refreshing Work…"},
        {"2 unexpected keyring failure", "Refresh complete.", statusAt, false, unexpected, lastRun, unavailableText},
        {"3 locked, running without status", "", std::nullopt, true, locked, lastRun, lockedText},
        {"4 status with its time", "Refresh complete.", statusAt, false, std::nullopt, lastRun,
         "Refresh complete. · today at 10:05\u202fAM EST"},
        {"4 status on another day", "Refresh complete.", statusAt - 24h, false, std::nullopt, lastRun,
         "Refresh complete. · Wed, Jan 14, 10:05\u202fAM EST"},
        {"4 status without a time", "Refresh complete.", std::nullopt, false, std::nullopt, lastRun,
         "Refresh complete."},
        {"5 never refreshed", "", statusAt, true, std::nullopt, std::nullopt, "Never refreshed"},
        {"6 last refresh", "", std::nullopt, false, std::nullopt, lastRun, "Last refresh 3h ago"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RefreshStatusText::footer(c.status, c.statusAt, c.refreshing, c.keychain, c.lastRun, now, *newYork, en),
                  c.footer);
    }
    EXPECT_EQ(RefreshStatusText::keychainFooter(locked), lockedText);
    EXPECT_EQ(RefreshStatusText::keychainFooter(unexpected), unavailableText);
}

}  // namespace
}  // namespace outlayer
