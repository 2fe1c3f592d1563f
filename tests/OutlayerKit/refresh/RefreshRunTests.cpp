// Whole fetch runs against the stand-in service: vault, run creation, the entries of every routing
// kind through the OAuth and forwarding brokers, submissions, finalize, status wait and summary.
#include "RefreshStandin.h"

#include <algorithm>
#include <set>

namespace outlayer::test {
namespace {

using standin::FetchSetup;
using standin::ProviderCard;

JSONValue answer(std::string_view json) { return JSONValue::parse(json); }

// A card whose run entry has this routing and plan, and whose submission gets this answer.
ProviderCard card(std::string provider, std::string instanceKey, std::string_view routing, JSONValue plan,
                  std::optional<std::string_view> submitAnswer = std::nullopt) {
    ProviderCard c;
    c.providerID = std::move(provider);
    c.displayName = c.providerID;
    c.instanceKey = std::move(instanceKey);
    FetchSetup setup;
    setup.credential = answer(routing);
    setup.plan = std::move(plan);
    if (submitAnswer) {
        setup.submitAnswer = answer(*submitAnswer);
    }
    c.fetch = std::move(setup);
    return c;
}

// Cards of every routing kind and plan kind, with the vault and the connections behind them.
class EveryRoutingKind : public RefreshStandinTest {
protected:
    EveryRoutingKind() {
        storeVault(JSONValue::parse(R"({"entries":[
            {"provider":"openai","api_key":"sk-openai-test"},
            {"provider":"gitlab","api_key":"rt-gitlab-1","metadata":{"instance_key":"oauth:acme"}},
            {"provider":"anthropic","api_key":"sk-ant-test","metadata":{"instance_key":"team"}}]})"));
        oauth_->connect("/providers/gitlab/mint", "rt-gitlab-1");
        oauth_->installApp("github", "org-1");

        providers_->script("api.openai.test", "/v1/usage", {jsonReply(R"({"data":[1,2]})")});
        providers_->script("api.openai.test", "/v1/costs", {jsonReply(R"({"data":[3]})")});
        providers_->script("gitlab.test", "/api/v4/usage", {jsonReply(R"({"minutes":12})")});
        providers_->script("api.github.test", "/orgs/org-1/billing", {jsonReply(R"({"total":4})")});
        providers_->script("api.anthropic.test", "/v1/missing", {jsonReply(R"({"error":"no such thing"})", 404)});

        const JSONValue program = JSONObject{
            {"purpose", "usage"},
            {"steps", JSONValue::Array{JSONObject{
                          {"kind", "request"},
                          {"request", JSONObject{{"host", "gitlab.test"}, {"path", "/api/v4/usage"}, {"purpose", "usage"}}}}}}};

        std::vector<ProviderCard> cards = {
            card("openai", "", R"({"kind":"vault_key"})",
                 requestPlan({planRequest("https://api.openai.test/v1/usage", "usage"),
                              planRequest("https://api.openai.test/v1/costs", "costs")}),
                 R"({"state":"success","events_ingested":2})"),
            card("gitlab", "", R"({"kind":"oauth_mint","sentinel_key":"oauth:acme","mint_path":"/providers/gitlab/mint"})",
                 JSONObject{{"auth_header", "Authorization"}, {"auth_scheme", "Bearer"}, {"program", program}},
                 R"({"state":"success","events_ingested":1})"),
            card("github", "org-1",
                 R"({"kind":"oauth_installation_grant","grant_path":"/providers/github/installation-grant","mint_path":"/installations/mint"})",
                 requestPlan({planRequest("https://api.github.test/orgs/org-1/billing", "billing")}),
                 R"({"state":"success","events_ingested":1})"),
            card("bedrock", "", R"({"kind":"broker_queued"})", requestPlan({})),
            card("claude-max", "", R"({"kind":"vault_key"})",
                 requestPlan({planRequest("https://claude.test/usage", "subscription")}), "{}"),
            card("vendorx", "", R"({"kind":"passkey_v2"})", requestPlan({}), R"({"state":"skipped","events_ingested":0})"),
            card("ovh", "", R"({"kind":"vault_key"})",
                 answer(R"({"signed_auth":{"kind":"aws_sigv4"},"requests":[{"url":"https://eu.api.ovh.test/1.0/me/bill","purpose":"bills"}]})"),
                 R"({"state":"skipped","events_ingested":0})"),
            card("mistral", "", R"({"kind":"vault_key"})",
                 requestPlan({planRequest("https://api.mistral.test/v1/usage", "usage")}),
                 R"({"state":"failed","events_ingested":0,"error_message":""})"),
            card("azure", "", R"({"kind":"vault_key"})", requestPlan({})),
            card("anthropic", "team", R"({"kind":"vault_key"})",
                 requestPlan({planRequest("https://api.anthropic.test/v1/missing", "usage")}),
                 R"({"state":"failed","events_ingested":0,"error_message":"provider said 404"})"),
        };
        cards[3].fetch->queuedStates = {"refreshing", "success"};
        cards[4].fetch->publicConfig = answer(R"({"subscription_only":"true"})");
        cards[8].fetch->state = "skipped";
        cards[8].fetch->skipReason = "not_connected";
        cards[0].lines = {{"gpt-4o", "GPT-4o", 41.25, "USD", std::nullopt, std::nullopt}};
        cards[9].lines = {{"claude", "Claude", 12.5, "EUR", std::nullopt, std::nullopt}};
        setCards(std::move(cards));
        setRunningStatusReads(1);
    }
};

TEST_F(EveryRoutingKind, ConcurrentRunGivesEventsOutcomesAndExactlyTheSubmissions) {
    EventLog log;
    const RefreshResult result = orchestrator(3)->run(refreshVaultPassword, std::nullopt, std::nullopt, log.handler());

    const std::vector<EntryOutcome> expected = {
        outcome("openai", "", "success", 2),
        outcome("gitlab", "", "success", 1),
        outcome("github", "org-1", "success", 1),
        outcome("claude-max", "", "skipped", 0, "subscription-only card " + dash + " no credential to fetch", "no_credentials"),
        outcome("vendorx", "", "skipped", 0, "credential kind 'passkey_v2' is not supported by this client " + dash + " update it",
                "unsupported_credential_kind"),
        outcome("ovh", "", "skipped", 0, "signed_auth kind 'aws_sigv4' is not supported by this client " + dash + " update it",
                "unsupported_plan_kind"),
        outcome("mistral", "", "failed", 0, "no credential configured for 'mistral'"),
        outcome("azure", "", "skipped", std::nullopt, "not_connected"),
        outcome("anthropic", "team", "failed", 0, "provider said 404"),
        outcome("bedrock", "", "success", std::nullopt),
    };
    EXPECT_EQ(result.outcomes, expected);
    EXPECT_EQ(result.mtd, (CurrencyMap{{"EUR", 12.5}, {"USD", 41.25}}));
    EXPECT_TRUE(result.submitFailures.empty());

    // Events: the queued entry starts first and finishes last; every other entry starts, then finishes.
    const std::vector<std::string> events = eventTexts(log.events());
    ASSERT_EQ(events.size(), 20U);
    EXPECT_EQ(events.front(), "started bedrock");
    EXPECT_EQ(events.back(), "finished bedrock success");
    std::set<std::string> started;
    std::set<std::string> finished;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        const std::string& text = events[i];
        if (text.starts_with("started ")) {
            EXPECT_TRUE(started.insert(text.substr(8)).second) << text;
        } else {
            const std::string key = text.substr(9, text.find(' ', 9) - 9);
            EXPECT_TRUE(started.contains(key)) << "finished before started: " << text;
            EXPECT_TRUE(finished.insert(key).second) << text;
        }
    }
    EXPECT_EQ(started.size(), 9U);
    EXPECT_EQ(finished, started);

    // The service saw exactly one submission per fetched entry, with the records of its path.
    const standin::FetchRun run = fetchRun("run_1");
    const std::vector<std::string> order = run.submissionOrder;
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()),
              (std::set<std::string>{"openai", "gitlab", "github:org-1", "claude-max", "vendorx", "ovh", "mistral", "anthropic:team"}));
    EXPECT_EQ(order.size(), 8U);
    const std::map<std::string, std::vector<RecordView>> records = {
        {"openai", {{"https://api.openai.test/v1/usage", "usage", 200, R"({"data":[1,2]})", ""},
                    {"https://api.openai.test/v1/costs", "costs", 200, R"({"data":[3]})", ""}}},
        {"gitlab", {{"https://gitlab.test/api/v4/usage", "usage", 200, R"({"minutes":12})", ""}}},
        {"github:org-1", {{"https://api.github.test/orgs/org-1/billing", "billing", 200, R"({"total":4})", ""}}},
        {"claude-max", {{"https://claude.test/usage", "subscription", 204,
                         "subscription-only card " + dash + " no credential to fetch", "no_credentials"}}},
        {"vendorx", {{"synthetic://unsupported_credential_kind", "unsupported_credential_kind", 204,
                      "credential kind 'passkey_v2' is not supported by this client " + dash + " update it",
                      "unsupported_credential_kind"}}},
        {"ovh", {{"https://eu.api.ovh.test/1.0/me/bill", "bills", 204,
                  "signed_auth kind 'aws_sigv4' is not supported by this client " + dash + " update it",
                  "unsupported_plan_kind"}}},
        {"mistral", {{std::string(BrokerClient::providerErrorSentinelURL), "usage", 401,
                      R"({"error":"no credential configured for 'mistral'"})", ""}}},
        {"anthropic:team", {{"https://api.anthropic.test/v1/missing", "usage", 404, R"({"error":"no such thing"})", ""}}},
    };
    for (const auto& [key, expectedRecords] : records) {
        SCOPED_TRACE(key);
        EXPECT_EQ(views(run.submitted.at(key)), expectedRecords);
    }

    // Each provider request was signed with the card's own credential.
    std::map<std::string, std::string> authorization;
    for (const standin::ForwardedCall& call : providers_->calls()) {
        authorization[call.host] = call.headers.count("Authorization") ? call.headers.at("Authorization") : "<none>";
    }
    EXPECT_EQ(authorization, (std::map<std::string, std::string>{
                                 {"api.openai.test", "Bearer sk-openai-test"},
                                 {"gitlab.test", "Bearer " + standin::StandinOAuth::accessTokenFor("/providers/gitlab/mint", 1)},
                                 {"api.github.test", "Bearer inst-github-org-1#1"},
                                 {"api.anthropic.test", "Bearer sk-ant-test"},
                             }));

    // One finalize, two status reads (one "running", then the final status), the summary last.
    EXPECT_EQ(count(finalizeRoute), 1);
    EXPECT_EQ(requestsOf(finalizeRoute).at(0).body, R"({"cancelled":false})");
    EXPECT_EQ(count(statusRoute), 2);
    EXPECT_EQ(sleeps(), 2);
    EXPECT_EQ(service_->requests().back().route, "GET /dashboard/summary");
    EXPECT_EQ(service_->requests().back().query, "");
    EXPECT_EQ(service_->requests().front().route, "GET /vault");
}

TEST_F(EveryRoutingKind, RefreshOfOneCardNamesItInTheRunAndTheSummary) {
    const RefreshResult result =
        orchestrator()->run(refreshVaultPassword, std::vector<std::string>{"anthropic"}, std::string("team"));
    EXPECT_EQ(result.outcomes, (std::vector<EntryOutcome>{outcome("anthropic", "team", "failed", 0, "provider said 404")}));
    EXPECT_EQ(requestsOf("POST /fetch-runs").at(0).body, R"({"providers":["anthropic"],"instance_key":"team"})");
    EXPECT_EQ(service_->lastRequest("GET /dashboard/summary").query, "provider=anthropic");
    EXPECT_EQ(result.mtd, (CurrencyMap{{"EUR", 12.5}}));

    orchestrator()->run(refreshVaultPassword, std::vector<std::string>{"anthropic", "openai"});
    EXPECT_EQ(service_->lastRequest("GET /dashboard/summary").query, "");
}

}  // namespace
}  // namespace outlayer::test
