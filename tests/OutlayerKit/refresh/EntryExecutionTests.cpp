// One entry of a run: credential resolution, the records of each path, the plan's requests and
// program within the deadline, and the outcome after the submission.
#include "RefreshStandin.h"

#include "OutlayerKit/broker/Signers.h"
#include "OutlayerKit/refresh/CredentialResolution.h"
#include "OutlayerKit/refresh/EntryExecution.h"
#include "OutlayerKit/refresh/PlanExecution.h"

namespace outlayer::test {
namespace {

using Resolution = CredentialResolution;
using standin::Fault;

const std::string gitlabMint = "/providers/gitlab/mint";

FetchEntry entry(std::string provider, std::string_view routing, std::string_view plan = R"({"requests":[]})",
                 std::string instanceKey = "") {
    FetchEntry e;
    e.providerID = std::move(provider);
    e.instanceKey = std::move(instanceKey);
    e.state = "pending";
    e.signingToken = "sig-1";
    e.credential = JSONValue::parse(routing);
    e.plan = JSONValue::parse(plan);
    return e;
}

Resolution credential(std::string secret) { return Resolution{Resolution::Credential{std::move(secret)}}; }
Resolution skip(std::string reason, std::string detail) { return Resolution{Resolution::Skip{std::move(reason), std::move(detail)}}; }
Resolution missing(std::string detail) { return Resolution{Resolution::MissingCredentials{std::move(detail)}}; }

const char* const vaultDocument = R"({"entries":[
    {"provider":"openai","api_key":"sk-openai"},
    {"provider":"gitlab","api_key":"rt-1","metadata":{"instance_key":"oauth:acme"}},
    {"provider":"blank","api_key":""}]})";

class EntryExecution : public RefreshStandinTest {
protected:
    EntryExecution() { storeVault(JSONValue::parse(vaultDocument)); }

    Resolution resolve(const FetchEntry& e) {
        OAuthResolver oauth = resolver(JSONValue::parse(vaultDocument));
        return CredentialResolution::forEntry(e, oauth);
    }

    // Runs the entry in a run opened on the stand-in; its result and the records it submitted.
    std::pair<outlayer::EntryExecution::Result, std::vector<RecordView>> runEntry(const FetchEntry& e) {
        const std::string runID = api_.createFetchRun(std::nullopt).runID;
        OAuthResolver oauth = resolver(JSONValue::parse(vaultDocument));
        const outlayer::EntryExecution execution(api_, PlanExecution(broker_, RefreshOrchestrator::defaultNow));
        outlayer::EntryExecution::Result result = execution.run(e, oauth, runID, 1'700'000'000, 1e12);
        const auto submitted = fetchRun(runID).submitted;
        const auto found = submitted.find(ProviderInfo::cardKey(e.providerID, e.instanceKey));
        return {std::move(result), found != submitted.end() ? views(found->second) : std::vector<RecordView>{}};
    }

    // The plan's records as the run's broker, on `clock`, makes them.
    std::vector<RecordView> execute(const JSONValue& plan, const SignFunction& sign, const std::string& signingToken,
                                    double deadline, PlanExecution::Clock clock = RefreshOrchestrator::defaultNow) {
        return views(PlanExecution(broker_, std::move(clock)).execute(plan, sign, signingToken, deadline));
    }

    const APIClient api_{service_->baseURL(), refreshAPIKey, transport_};
    BrokerClient broker_{BrokerClient::brokerURL(service_->baseURL()), refreshAPIKey, transport_};
};

TEST_F(EntryExecution, CredentialResolution) {
    struct Case {
        const char* name;
        FetchEntry entry;
        Resolution expected;
    };
    FetchEntry subscription = entry("claude", R"({"kind":"vault_key"})");
    subscription.publicConfig = JSONValue::parse(R"({"subscription_only":"true"})");
    FetchEntry subscriptionFlag = entry("claude", R"({})");
    subscriptionFlag.publicConfig = JSONValue::parse(R"({"subscription_only":true})");
    FetchEntry noRouting = entry("mistral", "null");
    noRouting.credential.reset();
    const Case cases[] = {
        {"vault key whatever the routing", entry("openai", R"({"kind":"oauth_mint","sentinel_key":"x","mint_path":"/m"})"),
         credential("sk-openai")},
        {"empty vault key falls through", entry("blank", R"({"kind":"vault_key"})"), missing("no credential configured for 'blank'")},
        {"oauth_mint with an empty mint path", entry("gitlab", R"({"kind":"oauth_mint","sentinel_key":"oauth:acme","mint_path":""})"),
         missing("malformed oauth_mint routing for 'gitlab' " + dash +
                 " missing sentinel_key or mint_path; check the plugin's credential_routing() override")},
        {"oauth_mint without a sentinel", entry("gitlab", R"({"kind":"oauth_mint","mint_path":"/m"})"),
         missing("malformed oauth_mint routing for 'gitlab' " + dash +
                 " missing sentinel_key or mint_path; check the plugin's credential_routing() override")},
        {"installation grant without a grant path", entry("github", R"({"kind":"oauth_installation_grant","mint_path":"/m","grant_path":7})"),
         missing("malformed oauth_installation_grant routing for 'github' " + dash +
                 " missing grant_path or mint_path; check the plugin's credential_routing() override")},
        {"unknown kind", entry("vendor", R"({"kind":"passkey"})"),
         skip("unsupported_credential_kind", "credential kind 'passkey' is not supported by this client " + dash + " update it")},
        {"empty kind", entry("vendor", R"({"kind":""})"),
         skip("unsupported_credential_kind", "credential kind '' is not supported by this client " + dash + " update it")},
        {"kind that is not text", entry("vendor", R"({"kind":7})"), missing("no credential configured for 'vendor'")},
        {"broker_queued entry run here", entry("bedrock", R"({"kind":"broker_queued"})"), missing("no credential configured for 'bedrock'")},
        {"subscription only as text", subscription, skip("no_credentials", "subscription-only card " + dash + " no credential to fetch")},
        {"subscription only as a flag", subscriptionFlag, missing("no credential configured for 'claude'")},
        {"no routing at all", noRouting, missing("no credential configured for 'mistral'")},
        {"unsupported plan before the credential", entry("openai", R"({"kind":"vault_key"})", R"({"program":{"steps":[{"kind":"graphql"}]}})"),
         skip("unsupported_plan_kind", "program step kind 'graphql' is not supported by this client " + dash + " update it")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve(c.entry), c.expected);
    }
}

TEST_F(EntryExecution, OAuthTokensAndTheirFailures) {
    oauth_->connect(gitlabMint, "rt-1");
    const FetchEntry gitlab = entry("gitlab", R"({"kind":"oauth_mint","sentinel_key":"oauth:acme","mint_path":"/providers/gitlab/mint"})");
    EXPECT_EQ(resolve(gitlab), credential(standin::StandinOAuth::accessTokenFor(gitlabMint, 1)));

    oauth_->installApp("github", "org-1");
    const FetchEntry github = entry("github", R"({"kind":"oauth_installation_grant","grant_path":"/providers/github/installation-grant","mint_path":"/installations/mint"})",
                                    R"({"requests":[]})", "org-1");
    EXPECT_EQ(resolve(github), credential("inst-github-org-1#1"));
    const FetchEntry notInstalled = entry("github", R"({"kind":"oauth_installation_grant","grant_path":"/providers/github/installation-grant","mint_path":"/installations/mint"})",
                                          R"({"requests":[]})", "org-2");
    EXPECT_TRUE(std::holds_alternative<Resolution::OAuthFailure>(resolve(notInstalled).value));

    // The broker refuses the refresh token: 409 asks for a new connection, 401 does not.
    const std::string rejected(OAuthBrokerClient::rejectedMessage);
    service_->setFault(standin::StandinOAuth::mintRoute, Fault::withStatus(409));
    auto [conflict, conflictRecords] = runEntry(gitlab);
    EXPECT_EQ(conflict.outcome.state, "succeeded") << "the service's answer speaks for the entry";
    EXPECT_EQ(conflict.outcome.errorMessage, rejected);
    EXPECT_EQ(conflictRecords,
              (std::vector<RecordView>{{std::string(BrokerClient::providerErrorSentinelURL), "missing_credentials", 409,
                                        R"({"error":{"code":"reauth_required","message":")" + rejected + R"("}})", ""}}));

    service_->clearFaults();
    service_->setFault(standin::StandinOAuth::mintRoute, Fault::withStatus(401));
    auto [unauthorized, unauthorizedRecords] = runEntry(gitlab);
    EXPECT_EQ(unauthorized.outcome.errorMessage, rejected);
    EXPECT_EQ(unauthorizedRecords,
              (std::vector<RecordView>{{std::string(BrokerClient::providerErrorSentinelURL), "missing_credentials", 401,
                                        R"({"error":")" + rejected + R"("})", ""}}));
}

TEST_F(EntryExecution, RotationsLostToAnotherClientSkipTheEntry) {
    const FetchEntry gitlab = entry("gitlab", R"({"kind":"oauth_mint","sentinel_key":"oauth:acme","mint_path":"/providers/gitlab/mint"})");
    struct Case {
        const char* name;
        const char* storedElsewhere;
        std::string reason;
    };
    const Case cases[] = {
        {"connection removed", R"({"entries":[]})", "oauth_sentinel_vanished"},
        {"connection renewed", R"({"entries":[{"provider":"gitlab","api_key":"rt-other","metadata":{"instance_key":"oauth:acme"}}]})",
         "oauth_rotation_superseded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oauth_->connect(gitlabMint, "rt-1", true);
        storeVault(JSONValue::parse(c.storedElsewhere), 2);
        const Resolution resolution = resolve(gitlab);
        const auto* skipped = std::get_if<Resolution::Skip>(&resolution.value);
        ASSERT_NE(skipped, nullptr);
        EXPECT_EQ(skipped->reason, c.reason);
        EXPECT_NE(skipped->detail.find("'gitlab'"), std::string::npos) << skipped->detail;
    }
}

TEST_F(EntryExecution, RequestListsStopAtTheDeadlineAndGoOnAfterFailures) {
    providers_->script("p.test", "/ok", {jsonReply(R"({"ok":true})")});
    providers_->script("p.test", "/gone", {jsonReply("{}", 404)});
    const JSONValue plan = requestPlan({planRequest("https://p.test/ok", "a"), planRequest("https://p.test/gone", "b"),
                                        planRequest("https://unknown.test/x", "c"), planRequest("https://p.test/ok", "d")});
    const SignFunction sign = Signers::fixedHeadersSigner({{"Authorization", "Bearer k"}});

    std::vector<RecordView> records = execute(plan, sign, "sig-1", 1e12);
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[0], (RecordView{"https://p.test/ok", "a", 200, R"({"ok":true})", ""}));
    EXPECT_EQ(records[1].status, 404);
    EXPECT_EQ(records[2].url, "https://unknown.test/x");
    EXPECT_EQ(records[2].status, 403) << "the broker refuses a host it does not serve";
    EXPECT_EQ(records[3].status, 200);

    // The clock passes the deadline after the first request: the rest are not sent.
    std::atomic<int> reads{0};
    const std::size_t sent = providers_->calls().size();
    records = execute(plan, sign, "sig-1", 10.0, [&] { return reads++ == 0 ? 0.0 : 50.0; });
    EXPECT_EQ(providers_->calls().size(), sent + 1);
    ASSERT_EQ(records.size(), 4U);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(records[i].status, 504);
        EXPECT_EQ(records[i].body, "run deadline exceeded");
    }
    EXPECT_EQ(records[3].purpose, "d");

    // A signer that fails records the failure for its request; the list goes on.
    int calls = 0;
    const SignFunction flaky = [&](const BrokerTarget&, const std::optional<std::string>&) -> BrokerHeaders {
        if (++calls == 2) {
            throw Signers::MalformedOVHCredential();
        }
        return {};
    };
    records = execute(plan, flaky, "sig-1", 1e12);
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[1].url, std::string(BrokerClient::providerErrorSentinelURL));
    EXPECT_EQ(records[1].status, 502);
    EXPECT_EQ(records[1].purpose, "b");
    EXPECT_EQ(records[3].status, 200);

    EXPECT_TRUE(execute(JSONValue::parse(R"({"requests":{}})"), sign, "sig-1", 1e12).empty());
    EXPECT_TRUE(execute(JSONValue::parse(R"([1])"), sign, "sig-1", 1e12).empty());
}

TEST_F(EntryExecution, ForwardCapRefusesEveryLaterRequest) {
    providers_->script("p.test", "/ok", {jsonReply("{}")});
    BrokerClient& broker = broker_;
    ForwardRequest used;
    used.signingToken = "sig-capped";
    for (int i = 0; i < broker.forwardCap(); ++i) {
        broker.checkForwardCap(used);
    }
    const SignFunction sign = Signers::fixedHeadersSigner({});
    const JSONValue plan = requestPlan({planRequest("https://p.test/ok", "a"), planRequest("https://p.test/ok", "b")});
    const auto records = execute(plan, sign, "sig-capped", 1e12);
    EXPECT_EQ(records, (std::vector<RecordView>{{"https://p.test/ok", "a", 429, "", "forward_cap_exceeded"},
                                                {"https://p.test/ok", "b", 429, "", "forward_cap_exceeded"}}));

    // A program stopped by the cap leaves one record for the whole plan.
    const JSONValue program = JSONValue::parse(
        R"({"program":{"purpose":"usage","steps":[{"kind":"request","request":{"host":"p.test","path":"/ok"}}]}})");
    EXPECT_EQ(execute(program, sign, "sig-capped", 1e12),
              (std::vector<RecordView>{{"synthetic://forward_cap_exceeded", "usage", 429, "", "forward_cap_exceeded"}}));
}

TEST_F(EntryExecution, AProgramThatThrowsLeavesOneFailureRecord) {
    providers_->script("p.test", "/one", {jsonReply(R"({"n":1})")});
    providers_->script("p.test", "/two", {jsonReply(R"({"n":2})")});
    const JSONValue plan = JSONValue::parse(R"({"program":{"purpose":"usage","steps":[
        {"kind":"request","request":{"host":"p.test","path":"/one"}},
        {"kind":"request","request":{"host":"p.test","path":"/two"}}]}})");
    EXPECT_EQ(execute(plan, Signers::fixedHeadersSigner({}), "sig-1", 1e12).size(), 2U);

    int calls = 0;
    const SignFunction failsSecond = [&](const BrokerTarget&, const std::optional<std::string>&) -> BrokerHeaders {
        if (++calls == 2) {
            throw Signers::MalformedOVHCredential();
        }
        return {};
    };
    const auto records = execute(plan, failsSecond, "sig-1", 1e12);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].url, std::string(BrokerClient::providerErrorSentinelURL));
    EXPECT_EQ(records[0].status, 502);
    EXPECT_EQ(records[0].purpose, "usage");
    EXPECT_EQ(records[0].body, R"({"error":")" + std::string(Signers::MalformedOVHCredential().what()) + R"("})");
}

TEST_F(EntryExecution, OutcomesAfterTheSubmission) {
    // A signer that cannot be built: one 502 record, and the entry fails with its description.
    const FetchEntry ovh = entry("openai", R"({"kind":"vault_key"})", R"({"signed_auth":{"kind":"ovh_v1"},"requests":[]})");
    service_->account().update([](standin::AccountData& data) {
        data.fetchRuns.clear();
    });
    const auto [badSigner, badSignerRecords] = runEntry(ovh);
    const std::string description = Signers::MalformedOVHCredential().what();
    ASSERT_EQ(badSignerRecords.size(), 1U);
    EXPECT_EQ(badSignerRecords[0].status, 502);
    EXPECT_EQ(badSignerRecords[0].purpose, "missing_credentials");
    EXPECT_EQ(badSigner.outcome.errorMessage, description);

    // Answers without a state fall back by path, and count no events as 0.
    struct Case {
        const char* name;
        FetchEntry entry;
        std::string state;
        std::optional<std::string> skipReason;
    };
    FetchEntry subscription = entry("claude", R"({})");
    subscription.publicConfig = JSONValue::parse(R"({"subscription_only":"true"})");
    const Case cases[] = {
        {"skip", subscription, "skipped", "no_credentials"},
        {"missing credentials", entry("mistral", R"({})"), "failed", std::nullopt},
        {"credential", entry("openai", R"({})"), "failed", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->setFault("POST /fetch-runs/{run}/responses", standin::Fault::withBody("{}").once());
        const auto [result, records] = runEntry(c.entry);
        EXPECT_EQ(result.outcome.state, c.state);
        EXPECT_EQ(result.outcome.eventsIngested, 0);
        EXPECT_EQ(result.outcome.skipReason, c.skipReason);
        EXPECT_FALSE(result.submitFailure);
        EXPECT_EQ(records.size(), c.name == std::string("credential") ? 0U : 1U);
    }

    // Entries that are not run are passed through and submit nothing.
    FetchEntry noPlan = entry("openai", R"({})");
    noPlan.plan.reset();
    const auto [passed, passedRecords] = runEntry(noPlan);
    EXPECT_EQ(passed.outcome.state, "pending");
    EXPECT_TRUE(passedRecords.empty());
    EXPECT_EQ(count("POST /fetch-runs/{run}/responses"), 4);
}

}  // namespace
}  // namespace outlayer::test
