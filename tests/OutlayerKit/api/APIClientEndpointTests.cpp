// Every endpoint against the stand-in: the exact request that goes out and the decoded answer.
#include "StandinClient.h"

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/wire/DecodingError.h"

namespace outlayer {
namespace {

using standin::Fault;
using test::StandinClientTest;

class APIClientEndpoints : public StandinClientTest {};

TEST_F(APIClientEndpoints, AccountAndPreferences) {
    EXPECT_EQ(client().me(), (Me{.id = "acct_standin", .email = "owner@example.com"}));
    expectRequest("GET /me", "GET", "/api/v1/me");

    const Preferences preferences = client().preferences();
    EXPECT_EQ(preferences.displayLocale, "en-US");
    EXPECT_EQ(preferences.primaryCurrency, "USD");
    EXPECT_EQ(preferences.supportedDisplayLocales, (std::vector<std::string>{"en-US", "de-DE", "fr-FR", "ja-JP"}));
    expectRequest("GET /account/preferences", "GET", "/api/v1/account/preferences");
}

TEST_F(APIClientEndpoints, SummaryAsksForTheAccountOrOneCard) {
    const MtdSummary all = client().summary();
    expectRequest("GET /dashboard/summary", "GET", "/api/v1/dashboard/summary");
    EXPECT_DOUBLE_EQ(all.mtd.at("USD"), 173.15);
    EXPECT_DOUBLE_EQ(all.mtd.at("EUR"), 9.1);
    EXPECT_EQ(all.daysRemaining, 12);
    EXPECT_EQ(all.enabledProviderCount, 3);
    ASSERT_TRUE(all.staleCards.has_value());
    ASSERT_EQ(all.staleCards->size(), 1U);
    EXPECT_EQ(all.staleCards->at(0).providerID, "hetzner");
    EXPECT_TRUE(all.staleCards->at(0).blocked);

    const MtdSummary card = client().summary("aws", "prod");
    expectRequest("GET /dashboard/summary", "GET", "/api/v1/dashboard/summary?provider=aws&instance_key=prod");
    EXPECT_DOUBLE_EQ(card.mtd.at("USD"), 128.4);
    EXPECT_EQ(card.mtd.count("EUR"), 0U);

    const std::vector<std::pair<std::pair<std::optional<std::string>, std::optional<std::string>>, std::string>> queries =
        {{{std::nullopt, "k"}, "/api/v1/dashboard/summary"},
         {{"", std::nullopt}, "/api/v1/dashboard/summary?provider="},
         {{"openai", ""}, "/api/v1/dashboard/summary?provider=openai&instance_key="},
         {{"a&b", "c=d"}, "/api/v1/dashboard/summary?provider=a%26b&instance_key=c%3Dd"}};
    for (const auto& [arguments, target] : queries) {
        client().summary(arguments.first, arguments.second);
        expectRequest("GET /dashboard/summary", "GET", target);
    }
}

TEST_F(APIClientEndpoints, BreakdownAndProvidersKeepTheServicesOrder) {
    const std::vector<ProviderBreakdown> breakdown = client().breakdown();
    expectRequest("GET /dashboard/breakdown", "GET", "/api/v1/dashboard/breakdown");
    ASSERT_EQ(breakdown.size(), 3U);
    EXPECT_EQ(breakdown[1].providerID, "aws");
    EXPECT_EQ(breakdown[1].instanceKey, "prod");
    ASSERT_EQ(breakdown[1].modelBreakdown.size(), 2U);
    EXPECT_EQ(breakdown[1].modelBreakdown[0].model, "ec2");
    EXPECT_EQ(breakdown[1].modelBreakdown[0].group, "Compute");

    const std::vector<ProviderInfo> providers = client().providers();
    expectRequest("GET /providers", "GET", "/api/v1/providers");
    ASSERT_EQ(providers.size(), 3U);
    EXPECT_EQ(providers[0].id, "openai");
    ASSERT_TRUE(providers[0].balance.has_value());
    EXPECT_EQ(providers[0].balance->balanceAmount, 18.75);
    EXPECT_EQ(providers[1].instanceLabel, "Production");
    EXPECT_EQ(providers[2].lastStatus, "failed");
}

TEST_F(APIClientEndpoints, DevicesRegisterAndUnregisterWithTheTokenAsOneSegment) {
    client().registerDevice("a/b?c", "ol.outlayer.menubar", "production");
    expectRequest("POST /devices", "POST", "/api/v1/devices",
                  R"({"token":"a/b?c","bundle_id":"ol.outlayer.menubar","environment":"production"})");
    ASSERT_EQ(service_.account().snapshot().devices.size(), 1U);

    client().unregisterDevice("a/b?c");
    expectRequest("DELETE /devices/{token}", "DELETE", "/api/v1/devices/a%2Fb%3Fc");
    EXPECT_TRUE(service_.account().snapshot().devices.empty());

    client().registerDevice("0a1b2c3d", "b", "sandbox");
    client().unregisterDevice("0a1b2c3d");
    expectRequest("DELETE /devices/{token}", "DELETE", "/api/v1/devices/0a1b2c3d");

    try {
        client().unregisterDevice("0a1b2c3d");
        FAIL() << "an unknown device is a 404";
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::status("DELETE", "/devices/0a1b2c3d", 404));
    }
}

TEST_F(APIClientEndpoints, VaultReadsAndWritesWithRevisions) {
    const auto blob = client().vault();
    expectRequest("GET /vault", "GET", "/api/v1/vault");
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(blob->revision, 3);
    EXPECT_EQ(blob->updatedAt, "2024-05-01T12:00:00Z");

    EXPECT_EQ(client().putVault("sealed.text", 3), 4);
    expectRequest("PUT /vault", "PUT", "/api/v1/vault", R"({"jwe":"sealed.text","expected_revision":3})");
    EXPECT_EQ(client().vault()->jwe, "sealed.text");

    EXPECT_THROW(client().putVault("stale", 3), APIError);
    try {
        client().putVault("stale", 3);
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::vaultRevisionConflict());
    }
    service_.setFault("PUT /vault", Fault::withStatus(412).once());
    try {
        client().putVault("x", 4);
        FAIL();
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::status("PUT", "/vault", 412));
    }

    service_.account().update([](standin::AccountData& data) { data.vault.reset(); });
    EXPECT_EQ(client().vault(), std::nullopt);
    service_.account().update([](standin::AccountData& data) { data.missingVaultAsNull = true; });
    EXPECT_EQ(client().vault(), std::nullopt);
    Fault notFound = Fault::withStatus(404).once();
    notFound.body = "<html>not found</html>";
    service_.setFault("GET /vault", notFound);
    EXPECT_EQ(client().vault(), std::nullopt);
}

TEST_F(APIClientEndpoints, FetchRunsOpenTakeResponsesReportAndFinalize) {
    const FetchRunCreation everything = client().createFetchRun(std::nullopt);
    expectRequest("POST /fetch-runs", "POST", "/api/v1/fetch-runs", R"({"providers":null})");
    EXPECT_EQ(everything.fetches.size(), 3U);

    const FetchRunCreation run = client().createFetchRun(std::vector<std::string>{"aws", "openai"}, "prod");
    expectRequest("POST /fetch-runs", "POST", "/api/v1/fetch-runs", R"({"providers":["aws","openai"],"instance_key":"prod"})");
    ASSERT_EQ(run.fetches.size(), 1U);
    EXPECT_EQ(run.fetches[0].providerID, "aws");
    EXPECT_EQ(run.fetches[0].instanceKey, "prod");
    EXPECT_TRUE(run.fetches[0].plan.has_value());

    client().createFetchRun(std::vector<std::string>{});
    expectRequest("POST /fetch-runs", "POST", "/api/v1/fetch-runs", R"({"providers":[]})");

    const std::vector<JSONValue> responses = {JSONObject{{"request_url", "https://p.example/v1"}, {"status", 200}},
                                              JSONObject{{"status", 502}, {"synthetic", true}}};
    const SubmitResult submitted = client().submitResponses(run.runID, "aws", "prod", responses);
    expectRequest("POST /fetch-runs/{run}/responses", "POST", "/api/v1/fetch-runs/" + run.runID + "/responses",
                  R"({"provider_id":"aws","instance_key":"prod","responses":[{"request_url":"https://p.example/v1","status":200},{"status":502,"synthetic":true}]})");
    EXPECT_EQ(submitted.state, "succeeded");
    EXPECT_EQ(submitted.eventsIngested, 2);

    const FetchRunStatus running = client().fetchRun(run.runID);
    expectRequest("GET /fetch-runs/{run}", "GET", "/api/v1/fetch-runs/" + run.runID);
    EXPECT_EQ(running.status, "running");

    const FetchRunStatus finished = client().finalizeRunOnce(run.runID, false);
    expectRequest("POST /fetch-runs/{run}/finalize", "POST", "/api/v1/fetch-runs/" + run.runID + "/finalize",
                  R"({"cancelled":false})");
    EXPECT_EQ(finished.status, "succeeded");
    ASSERT_EQ(finished.providers.size(), 1U);
    EXPECT_EQ(finished.providers[0].eventsIngested, 2);

    EXPECT_EQ(client().finalizeRun(everything.runID, true).status, "cancelled");
    expectRequest("POST /fetch-runs/{run}/finalize", "POST", "/api/v1/fetch-runs/" + everything.runID + "/finalize",
                  R"({"cancelled":true})");
}

TEST_F(APIClientEndpoints, RunIDsFromTheServiceStayOneSegment) {
    try {
        client().finalizeRunOnce("../../devices/x?y#z", false);
        FAIL();
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::status("POST", "/fetch-runs/..%2F..%2Fdevices%2Fx%3Fy%23z/finalize", 404));
    }
    expectRequest("POST /fetch-runs/{run}/finalize", "POST",
                  "/api/v1/fetch-runs/..%2F..%2Fdevices%2Fx%3Fy%23z/finalize", R"({"cancelled":false})");
    EXPECT_THROW(client().fetchRun(".."), APIError);
    expectRequest("GET /fetch-runs/{run}", "GET", "/api/v1/fetch-runs/%2E%2E");
}

TEST_F(APIClientEndpoints, OpaqueAndLenientAnswers) {
    const JSONValue answer = client().postForOpaqueJSON("/fetch-runs", JSONObject{{"providers", nullptr}});
    expectRequest("POST /fetch-runs", "POST", "/api/v1/fetch-runs", R"({"providers":null})");
    ASSERT_NE(answer.member("run_id"), nullptr);

    service_.setFault("POST /fetch-runs", Fault::withBody("not json").once());
    EXPECT_THROW(client().postForOpaqueJSON("/fetch-runs", JSONObject{{"providers", nullptr}}), JSONParseError);
    service_.setFault("POST /fetch-runs", Fault::withBody("not json").once());
    EXPECT_THROW(client().createFetchRun(std::nullopt), JSONParseError);

    service_.setFault("POST /fetch-runs", Fault::withBody("[1,2]").once());
    EXPECT_EQ(client().createFetchRun(std::nullopt), FetchRunCreation{});

    service_.setFault("GET /me", Fault::withBody(R"({"email":"x@example.com"})").once());
    try {
        client().me();
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
    }
}

}  // namespace
}  // namespace outlayer
