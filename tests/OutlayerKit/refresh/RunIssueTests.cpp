#include "OutlayerKit/refresh/RunIssue.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using Map = RunIssue::Map;
using Keys = std::set<std::string>;
using Baseline = RunIssue::ServerBaseline;

RunIssue failed(std::string message, std::int64_t generation = 0) {
    return RunIssue(CardHealth::failed, std::move(message)).awaitingServerRead(generation);
}

RunIssue seenAt(std::optional<std::string> lastFetchedAt) {
    return RunIssue(CardHealth::reauth, "reconnect", Baseline::seen(std::move(lastFetchedAt)));
}

ProviderInfo card(std::string id, std::string instanceKey, bool enabled, std::optional<std::string> lastFetchedAt) {
    ProviderInfo info;
    info.id = std::move(id);
    info.instanceKey = std::move(instanceKey);
    info.enabled = enabled;
    info.lastFetchedAt = std::move(lastFetchedAt);
    return info;
}

TEST(RunIssue, NewIssuesAwaitAReadAfterGenerationZero) {
    const RunIssue issue(CardHealth::failed, "Try again");
    EXPECT_EQ(issue.serverBaseline, Baseline::awaitingRead(0));
    EXPECT_EQ(issue.awaitingServerRead(7), RunIssue(CardHealth::failed, "Try again", Baseline::awaitingRead(7)));
    EXPECT_EQ(Baseline::seen(std::nullopt), Baseline::seen(std::nullopt));
    EXPECT_NE(Baseline::seen(std::nullopt), Baseline::seen(""));
    EXPECT_NE(Baseline::seen(std::nullopt), Baseline::awaitingRead(0));
    EXPECT_NE(Baseline::awaitingRead(1), Baseline::awaitingRead(2));
}

TEST(RunIssue, MergeAfterRun) {
    const Map previous = {{"a", failed("old a")}, {"b", failed("old b")}, {"c", failed("old c")}};
    struct Case {
        const char* name;
        Keys checked;
        Map fresh;
        bool replaceAll;
        Keys refreshing;
        Map expected;
    };
    const Case cases[] = {
        {"run over all cards, all clear", {"a", "b", "c"}, {}, true, {}, {}},
        {"replace all drops untouched cards too", {"a"}, {}, true, {}, {}},
        {"one card succeeded: only its issue goes", {"a"}, {}, false, {}, {{"b", failed("old b")}, {"c", failed("old c")}}},
        {"fresh issue replaces the old one", {"a", "b"}, {{"a", failed("new a", 5)}}, false, {},
         {{"a", failed("new a", 5)}, {"c", failed("old c")}}},
        {"fresh issue for a card that had none", {"d"}, {{"d", failed("new d", 5)}}, false, {},
         {{"a", failed("old a")}, {"b", failed("old b")}, {"c", failed("old c")}, {"d", failed("new d", 5)}}},
        {"still refreshing keeps its issue even over all cards", {"a", "b", "c"}, {}, true, {"b"}, {{"b", failed("old b")}}},
        {"still refreshing without an earlier issue stays without", {"a", "e"}, {}, true, {"e"}, {}},
        {"a fresh issue wins over the refreshing card's old one", {"b"}, {{"b", failed("new b", 3)}}, true, {"b"},
         {{"b", failed("new b", 3)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunIssue::mergeAfterRun(previous, c.checked, c.fresh, c.replaceAll, c.refreshing), c.expected);
    }
    EXPECT_EQ(RunIssue::mergeAfterRun({}, {"a"}, {}, false, {}), Map{});
}

TEST(RunIssue, ReconcileAgainstTheProvidersOfALoad) {
    struct Case {
        const char* name;
        Map issues;
        std::vector<ProviderInfo> providers;
        std::int64_t generation;
        Map expected;
    };
    const Case cases[] = {
        {"a load of the same generation may predate the run", {{"a", failed("x", 7)}}, {card("a", "", true, "t1")}, 7,
         {{"a", failed("x", 7)}}},
        {"a later load records the fetch time", {{"a", failed("x", 7)}}, {card("a", "", true, "t1")}, 8,
         {{"a", RunIssue(CardHealth::failed, "x", Baseline::seen("t1"))}}},
        {"a later load records no fetch time as none", {{"a", failed("x", 7)}}, {card("a", "", true, std::nullopt)}, 8,
         {{"a", RunIssue(CardHealth::failed, "x", Baseline::seen(std::nullopt))}}},
        {"seen time unchanged keeps it", {{"a", seenAt("t1")}}, {card("a", "", true, "t1")}, 9, {{"a", seenAt("t1")}}},
        {"seen time moved drops it", {{"a", seenAt("t1")}}, {card("a", "", true, "t2")}, 9, {}},
        {"seen without a time, still none", {{"a", seenAt(std::nullopt)}}, {card("a", "", true, std::nullopt)}, 9,
         {{"a", seenAt(std::nullopt)}}},
        {"seen without a time, now one", {{"a", seenAt(std::nullopt)}}, {card("a", "", true, "t1")}, 9, {}},
        {"seen with a time, now none", {{"a", seenAt("t1")}}, {card("a", "", true, std::nullopt)}, 9, {}},
        {"disabled card drops it", {{"a", failed("x", 1)}, {"b", seenAt("t")}},
         {card("a", "", false, "t"), card("b", "", false, "t")}, 0, {}},
        {"missing card drops it", {{"a", failed("x", 1)}}, {card("b", "", true, "t")}, 5, {}},
        {"instance cards are keyed with their instance", {{"aws:prod", failed("x", 1)}, {"aws", failed("y", 1)}},
         {card("aws", "prod", true, "t")}, 2, {{"aws:prod", RunIssue(CardHealth::failed, "x", Baseline::seen("t"))}}},
        {"the last of duplicate enabled providers wins", {{"a", failed("x", 1)}},
         {card("a", "", true, "first"), card("a", "", false, "disabled"), card("a", "", true, "last")}, 2,
         {{"a", RunIssue(CardHealth::failed, "x", Baseline::seen("last"))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunIssue::reconcile(c.issues, c.providers, c.generation), c.expected);
    }
}

TEST(RunIssue, LifecycleFromRunToRefetch) {
    Map issues = RunIssue::mergeAfterRun({}, {"a"}, {{"a", failed("x", 4)}}, true, {});
    issues = RunIssue::reconcile(issues, {card("a", "", true, "t1")}, 4);
    EXPECT_TRUE(issues.at("a").serverBaseline.isAwaitingRead());
    issues = RunIssue::reconcile(issues, {card("a", "", true, "t1")}, 5);
    EXPECT_EQ(issues.at("a").serverBaseline, Baseline::seen("t1"));
    issues = RunIssue::reconcile(issues, {card("a", "", true, "t1")}, 6);
    EXPECT_EQ(issues.size(), 1U);
    issues = RunIssue::reconcile(issues, {card("a", "", true, "t2")}, 7);
    EXPECT_TRUE(issues.empty());
}

}  // namespace
}  // namespace outlayer
