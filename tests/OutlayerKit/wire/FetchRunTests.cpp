#include "OutlayerKit/wire/EntryOutcome.h"
#include "OutlayerKit/wire/FetchRunCreation.h"
#include "OutlayerKit/wire/FetchRunStatus.h"
#include "OutlayerKit/wire/SubmitResult.h"

#include "WireTestSupport.h"

namespace outlayer {
namespace {

using test::expectRoundTrip;
using test::keysOf;
using test::wireFixture;

FetchRunCreation expectedCreation() {
    return FetchRunCreation{
        .runID = "run_7f3a21",
        .fetches = {
            FetchEntry{
                .providerID = "openai",
                .instanceKey = "",
                .state = "pending",
                .signingToken = "sig_test_0001",
                .publicConfig = parseJSON(R"({"region": "us", "organization": "org-test"})"),
                .credential = parseJSON(R"({"kind": "vault_key"})"),
                .plan = parseJSON(
                    R"({"program": {"bindings": {}, "purpose": "usage", "steps": [{"kind": "request", "path": "/v1/usage"}]}})"),
            },
            FetchEntry{
                .providerID = "aws",
                .instanceKey = "prod",
                .instanceLabel = "Production",
                .state = "pending",
                .signingToken = "sig_test_0002",
                .publicConfig = parseJSON(R"({"region": "eu-west-1", "accounts": [1, 2]})"),
                .credential = parseJSON(R"({"kind": "oauth_mint", "mint_path": "/aws/mint"})"),
                .plan = parseJSON(R"({"requests": [{"method": "GET", "path": "/cost"}]})"),
            },
            FetchEntry{
                .providerID = "github",
                .instanceKey = "acme",
                .state = "skipped",
                .skipReason = "missing_credentials",
                .errorMessage = "No credential for this account in the vault.",
            },
        },
    };
}

TEST(FetchRunCreation, ServiceAnswerReadsTheSameLenientlyAndStrictly) {
    const JSONValue answer = wireFixture("fetch_run_creation.json");
    EXPECT_TRUE(FetchRunCreation::fromJSON(answer) == expectedCreation());
    EXPECT_TRUE(FetchRunCreation::decode(answer) == expectedCreation());
}

TEST(FetchEntry, LenientReadingKeepsOnlyMembersOfTheRightKind) {
    struct Case {
        const char* json;
        FetchEntry expected;
    };
    const Case cases[] = {
        {R"({"provider_id": "x"})", {.providerID = "x"}},
        {R"({"provider_id": 7, "instance_key": ["k"]})", {}},
        {R"({"provider_id": "x", "state": true, "skip_reason": 1, "signing_token": null})", {.providerID = "x"}},
        {R"({"provider_id": "x", "instance_label": "L", "error_message": "E"})",
         {.providerID = "x", .instanceLabel = "L", .errorMessage = "E"}},
        {R"({"plan": null, "public_config": {}, "credential": "vault"})",
         {.publicConfig = JSONValue(JSONObject{}), .credential = JSONValue("vault")}},
        {R"({"plan": [1], "credential": false, "public_config": 0})",
         {.publicConfig = JSONValue(0), .credential = JSONValue(false), .plan = JSONValue(JSONValue::Array{1})}},
        {R"("provider_id")", {}},
        {R"(null)", {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(FetchEntry::fromJSON(parseJSON(c.json)) == c.expected) << c.json;
    }
}

TEST(FetchRunCreation, LenientReadingNeverFails) {
    struct Case {
        const char* json;
        FetchRunCreation expected;
    };
    const Case cases[] = {
        {R"([{"run_id": "r"}])", {}},
        {R"(null)", {}},
        {R"({"run_id": 5, "fetches": [{"provider_id": "a"}]})", {.fetches = {FetchEntry{.providerID = "a"}}}},
        {R"({"run_id": "r", "fetches": {"provider_id": "a"}})", {.runID = "r"}},
        {R"({"run_id": "r", "fetches": null})", {.runID = "r"}},
        {R"({"run_id": "r", "fetches": [1, {"provider_id": "a"}]})",
         {.runID = "r", .fetches = {FetchEntry{}, FetchEntry{.providerID = "a"}}}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(FetchRunCreation::fromJSON(parseJSON(c.json)) == c.expected) << c.json;
    }
}

TEST(FetchEntry, FreeFormMembersCompareRegardlessOfMemberOrder) {
    const FetchEntry a{.providerID = "p", .publicConfig = parseJSON(R"({"a": 1, "b": [true, null]})")};
    const FetchEntry b{.providerID = "p", .publicConfig = parseJSON(R"({"b": [true, null], "a": 1})")};
    const FetchEntry c{.providerID = "p", .publicConfig = parseJSON(R"({"b": [null, true], "a": 1})")};
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
}

TEST(FetchRunStatus, DecodesTheServiceAnswer) {
    const FetchRunStatus expected{
        .runID = "run_7f3a21",
        .status = "completed",
        .providers = {
            {.providerID = "openai", .instanceKey = "", .state = "success", .eventsIngested = 42},
            {.providerID = "aws", .instanceKey = "prod", .state = "failed", .errorMessage = "HTTP 403 from provider"},
            // Without "instance_key": the provider's only account.
            {.providerID = "github", .state = "skipped"},
        },
    };
    EXPECT_TRUE(FetchRunStatus::decode(wireFixture("fetch_run_status.json")) == expected);
}

TEST(SubmitResult, EveryMemberIsOptionalAndOnlyPresentOnesAreWritten) {
    EXPECT_TRUE(SubmitResult::decode(parseJSON("{}")) == SubmitResult{});
    EXPECT_TRUE(SubmitResult::decode(wireFixture("submit_result.json")) ==
                (SubmitResult{.state = "success", .eventsIngested = 17}));
    EXPECT_EQ(SubmitResult{.state = "queued"}.encode(), parseJSON(R"({"state": "queued"})"));
}

TEST(EntryOutcome, DecodesAndWritesOnlyPresentOptionalMembers) {
    EXPECT_TRUE(EntryOutcome::decode(wireFixture("entry_outcome.json")) ==
                (EntryOutcome{.providerID = "aws",
                              .instanceKey = "prod",
                              .instanceLabel = "Production",
                              .state = "failed",
                              .eventsIngested = 0,
                              .errorMessage = "HTTP 403 from provider"}));

    const JSONValue minimal = parseJSON(R"({"provider_id": "a", "instance_key": "", "state": "success"})");
    const EntryOutcome outcome = EntryOutcome::decode(minimal);
    EXPECT_TRUE(outcome == (EntryOutcome{.providerID = "a", .state = "success"}));
    EXPECT_EQ(outcome.encode(), minimal);

    // A null count is absent, which differs from a count of zero.
    const EntryOutcome nullCount = EntryOutcome::decode(
        parseJSON(R"({"provider_id": "a", "instance_key": "", "state": "success", "events_ingested": null})"));
    const EntryOutcome zeroCount = EntryOutcome::decode(
        parseJSON(R"({"provider_id": "a", "instance_key": "", "state": "success", "events_ingested": 0})"));
    EXPECT_FALSE(nullCount.eventsIngested.has_value());
    EXPECT_EQ(zeroCount.eventsIngested, 0);
    EXPECT_FALSE(nullCount == zeroCount);
}

TEST(FetchRunPayloads, StrictDecodingLeavesOutAbsentMembersAndKeepsEmptyInstanceKeys) {
    const FetchEntry entry = FetchEntry::decode(parseJSON(R"({"provider_id": "a", "plan": null, "instance_key": null})"));
    EXPECT_TRUE(entry == FetchEntry{.providerID = "a"});
    EXPECT_EQ(keysOf(entry.encode()), (std::set<std::string>{"provider_id", "instance_key"}));
    EXPECT_EQ(keysOf(ProviderRunSummary{.providerID = "a", .state = "s"}.encode()),
              (std::set<std::string>{"provider_id", "instance_key", "state"}));
}

TEST(FetchRunPayloads, RoundTripThroughJSONText) {
    expectRoundTrip(expectedCreation());
    expectRoundTrip(FetchRunCreation{});
    expectRoundTrip(FetchRunStatus::decode(wireFixture("fetch_run_status.json")));
    expectRoundTrip(ProviderRunSummary{.providerID = "a", .instanceKey = "k", .state = "s", .eventsIngested = -3,
                                       .errorMessage = "m"});
    expectRoundTrip(SubmitResult{.state = "s", .eventsIngested = 9007199254740992, .errorMessage = ""});
    expectRoundTrip(SubmitResult{});
    expectRoundTrip(EntryOutcome{.providerID = "a", .instanceKey = " ", .instanceLabel = "L", .state = "skipped",
                                 .eventsIngested = 1, .errorMessage = "e", .skipReason = "r"});
    // Free-form members of every JSON kind, null only nested.
    expectRoundTrip(FetchEntry{.providerID = "p", .signingToken = "t", .publicConfig = JSONValue(true),
                               .credential = JSONValue("c"), .plan = parseJSON(R"([null, {"x": -0.5}, "é"])")});
}

}  // namespace
}  // namespace outlayer
