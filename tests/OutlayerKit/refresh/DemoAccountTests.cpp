// The demo account that outlayer-standin serves, taken the way a person running the application
// against it would: the printed lines, the vault opened with the printed password, and whole refreshes
// that end as the demo promises and move the month's figures.
#include "RefreshStandin.h"
#include "standin/DemoStandin.h"
#include "support/TestPaths.h"

#include <gmock/gmock.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <variant>

namespace outlayer::test {
namespace {

using standin::DemoStandin;
using standin::EnvironmentLookup;
using standin::parseDemoArguments;

// The NAME=value lines of the announcement, read as a shell script reads them: up to the first "=".
std::map<std::string, std::string> readAnnouncement(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// What one refresh of the demo adds to the month: the simulated providers' usage per run.
constexpr double usdPerRun = 0.43 + 0.82 + 0.12 + 1.21;
constexpr double eurPerRun = 0.34 + 0.08;

class DemoAccountRefresh : public ::testing::Test {
protected:
    // The demo as the executable starts it: random credentials and the vault at the real count.
    DemoStandin demo_{DemoStandin::Options{}};
    std::shared_ptr<const HTTPTransport> transport_ = std::make_shared<CurlTransport>();
    std::map<std::string, std::string> announced_ = readAnnouncement(demo_.announcement());

    RefreshResult refresh() const {
        RefreshOrchestrator orchestrator(announced_.at("OUTLAYER_BASE_URL"), announced_.at("OUTLAYER_API_KEY"),
                                         transport_, RefreshOrchestrator::defaultConcurrency,
                                         RefreshOrchestrator::defaultRunBudget, RefreshOrchestrator::defaultNow,
                                         [](double, std::stop_token) {});
        return orchestrator.run(announced_.at("OUTLAYER_VAULT_PASSWORD"));
    }

    APIClient client() const {
        return APIClient(announced_.at("OUTLAYER_BASE_URL"), announced_.at("OUTLAYER_API_KEY"), transport_);
    }
};

TEST_F(DemoAccountRefresh, RefreshesEndAsPromisedAndEachOneGrowsTheMonth) {
    ASSERT_EQ(announced_.size(), 3U) << demo_.announcement();
    EXPECT_EQ(announced_.at("OUTLAYER_BASE_URL"), demo_.service().baseURL());

    // The whole dashboard decodes as the application reads it.
    const MtdSummary before = client().summary();
    EXPECT_EQ(before.enabledProviderCount, 8);
    ASSERT_TRUE(before.staleCards && before.limitCards);
    EXPECT_EQ(before.staleCards->size(), 2U);
    std::set<SpendLevel> levels;
    for (const LimitCard& card : *before.limitCards) {
        levels.insert(card.level);
    }
    EXPECT_EQ(levels, (std::set<SpendLevel>{SpendLevel::ok, SpendLevel::warning, SpendLevel::critical}));
    const std::vector<ProviderBreakdown> breakdown = client().breakdown();
    ASSERT_EQ(breakdown.size(), 9U);
    EXPECT_EQ(breakdown.back().kind, "subscription");
    EXPECT_EQ(client().providers().size(), 8U);
    EXPECT_EQ(client().preferences().primaryCurrency, "USD");

    const RefreshResult first = refresh();
    std::vector<EntryOutcome> expected = {
        outcome("openai", "", "success", 4),
        outcome("anthropic", "", "success", 3),
        outcome("gcp", "", "success", 3),
        outcome("hetzner", "", "failed", 0, "Hetzner Cloud rejected the credential."),
        outcome("mistral", "", "success", 2),
        outcome("twilio", "", "success", 2),
        outcome("vercel", "", "skipped", std::nullopt,
                "Vercel's usage API isn't answering; these are the last figures it sent."),
        outcome("aws", "prod", "success", std::nullopt),
    };
    expected.back().instanceLabel = "Production";
    EXPECT_EQ(first.outcomes, expected);
    EXPECT_TRUE(first.submitFailures.empty());

    // The month grew by the providers' usage, and the service says so too.
    ASSERT_TRUE(first.mtd.has_value());
    EXPECT_NEAR(first.mtd->at("USD"), before.mtd.at("USD") + usdPerRun, 0.005);
    EXPECT_NEAR(first.mtd->at("EUR"), before.mtd.at("EUR") + eurPerRun, 0.005);
    EXPECT_EQ(client().summary().mtd, *first.mtd);

    // Each run does it again.
    const RefreshResult second = refresh();
    EXPECT_EQ(second.outcomes, expected);
    ASSERT_TRUE(second.mtd.has_value());
    EXPECT_NEAR(second.mtd->at("USD"), first.mtd->at("USD") + usdPerRun, 0.005);
    EXPECT_NEAR(second.mtd->at("EUR"), first.mtd->at("EUR") + eurPerRun, 0.005);

    // The failing card stays failing and blocked, the skipped one stays stale; the others are fresh.
    const MtdSummary after = client().summary();
    ASSERT_TRUE(after.staleCards.has_value());
    ASSERT_EQ(after.staleCards->size(), 2U);
    EXPECT_EQ(after.staleCards->at(0).providerID, "hetzner");
    EXPECT_TRUE(after.staleCards->at(0).blocked);
    EXPECT_EQ(after.staleCards->at(1).providerID, "vercel");
    for (const ProviderInfo& provider : client().providers()) {
        if (provider.id == "hetzner" || provider.id == "vercel") {
            EXPECT_NE(provider.lastFetchedAt, after.newestFetchedAt) << provider.id;
        } else {
            EXPECT_EQ(provider.lastStatus, "success") << provider.id;
        }
        // The application sets its own sentences after a card's message: the message is one too.
        if (provider.lastError) {
            EXPECT_TRUE(provider.lastError->ends_with('.')) << *provider.lastError;
        }
    }
}

TEST_F(DemoAccountRefresh, EveryRequestCarriesTheCredentialOfItsCard) {
    const Vault::Decrypted vault = Vault::decrypt(demo_.service().account().snapshot().vault->jwe,
                                                  announced_.at("OUTLAYER_VAULT_PASSWORD"));
    EXPECT_EQ(vault.params.p2c, JWECompact::minimumIterations);
    const auto key = [&](const std::string& provider) { return vault.document.entryFor(provider, "")->apiKey; };

    refresh();

    std::map<std::string, std::set<std::string>> credentials;
    for (const standin::ForwardedCall& call : demo_.providers().calls()) {
        for (const char* header : {"Authorization", "x-api-key"}) {
            if (call.headers.contains(header)) {
                credentials[call.host].insert(call.headers.at(header));
            }
        }
    }
    EXPECT_EQ(credentials, (std::map<std::string, std::set<std::string>>{
                               {"api.openai.example", {"Bearer " + key("openai")}},
                               {"api.anthropic.example", {key("anthropic")}},
                               {"cloudbilling.gcp.example",
                                {"Bearer " + standin::StandinOAuth::accessTokenFor(DemoStandin::oauthMintPath, 1)}},
                               {"api.hetzner.example", {"Bearer " + key("hetzner")}},
                               {"api.mistral.example", {"Bearer " + key("mistral")}},
                               {"api.twilio.example", {"Basic " + key("twilio")}},
                           }));
    // The workspaces listed by the first request each got their cost report.
    EXPECT_EQ(demo_.providers().callCount("api.anthropic.example",
                                          "/v1/organizations/workspaces/wrk_production/cost_report"),
              1);
    EXPECT_EQ(demo_.providers().callCount("api.anthropic.example", "/v1/organizations/workspaces/wrk_research/cost_report"),
              1);
    EXPECT_EQ(demo_.oauth().mintCount(DemoStandin::oauthMintPath), 1);
}

TEST(DemoStandin, CredentialsAreTheOnesGivenOrFreshlyMade) {
    DemoStandin::Options quick;
    quick.vaultIterations = quickIterations;
    const DemoStandin first(quick);
    const DemoStandin second(quick);
    EXPECT_NE(first.apiKey(), second.apiKey());
    EXPECT_NE(first.vaultPassword(), second.vaultPassword());
    EXPECT_GE(first.vaultPassword().size(), 24U);

    DemoStandin::Options given = quick;
    given.apiKey = "ol_given";
    given.vaultPassword = "a given password";
    DemoStandin chosen(given);
    EXPECT_EQ(chosen.apiKey(), "ol_given");
    EXPECT_EQ(readAnnouncement(chosen.announcement()).at("OUTLAYER_VAULT_PASSWORD"), "a given password");
    EXPECT_NO_THROW(Vault::detail::decryptWithin(chosen.service().account().snapshot().vault->jwe, "a given password",
                                                 quickIterations, JWECompact::maximumIterations));
}

TEST(DemoStandin, LatencyHoldsBackEveryAnswer) {
    DemoStandin::Options slow;
    slow.vaultIterations = quickIterations;
    slow.latency = std::chrono::milliseconds(250);
    DemoStandin demo(slow);
    const APIClient client(demo.service().baseURL(), demo.apiKey(), std::make_shared<CurlTransport>());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.me().id, "acct_demo");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
}

// A second stand-in once bound beside the first and took part of its connections.
TEST(DemoStandin, ATakenPortIsRefusedAndTheFirstKeepsIt) {
    DemoStandin::Options quick;
    quick.vaultIterations = quickIterations;
    DemoStandin first(quick);
    const int port = first.service().port();

    DemoStandin::Options same = quick;
    same.port = port;
    try {
        const DemoStandin second(same);
        ADD_FAILURE() << "a second stand-in bound the taken port";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("127.0.0.1:" + std::to_string(port) + " is already in use"));
    }
    // The program says so and fails; `timeout` ends one that would serve instead.
    const CommandResult run = runProgram(
        {findProgram("timeout").string(), "20", probePath("outlayer-standin").string(), "--port", std::to_string(port)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, testing::HasSubstr("is already in use"));
    EXPECT_TRUE(run.out.empty()) << "the second stand-in announced an account";

    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(APIClient(first.service().baseURL(), first.apiKey(), std::make_shared<CurlTransport>()).me().id,
                  "acct_demo");
    }
}

TEST(DemoStandin, ArgumentsAreReadStrictly) {
    using Arguments = std::vector<std::string>;
    const auto parsed = parseDemoArguments(
        {"--port", "9090", "--api-key", "k", "--vault-password", "pw with spaces", "--latency-ms", "40"});
    ASSERT_TRUE(std::holds_alternative<DemoStandin::Options>(parsed));
    const auto& options = std::get<DemoStandin::Options>(parsed);
    EXPECT_EQ(options.port, 9090);
    EXPECT_EQ(options.apiKey, "k");
    EXPECT_EQ(options.vaultPassword, "pw with spaces");
    EXPECT_EQ(options.latency, std::chrono::milliseconds(40));
    EXPECT_EQ(std::get<DemoStandin::Options>(parseDemoArguments({})).port, 8080);

    // A returning run gives the key and password it saved through the environment; arguments win.
    const std::map<std::string, std::string> saved = {{"OUTLAYER_API_KEY", "ol_saved"},
                                                      {"OUTLAYER_VAULT_PASSWORD", "saved password"}};
    const EnvironmentLookup savedEnvironment = [&](const std::string& name) -> std::optional<std::string> {
        const auto found = saved.find(name);
        return found == saved.end() ? std::nullopt : std::optional(found->second);
    };
    const auto fromEnvironment = std::get<DemoStandin::Options>(parseDemoArguments({}, savedEnvironment));
    EXPECT_EQ(fromEnvironment.apiKey, "ol_saved");
    EXPECT_EQ(fromEnvironment.vaultPassword, "saved password");
    const auto overridden =
        std::get<DemoStandin::Options>(parseDemoArguments({"--api-key", "k", "--vault-password", "p"}, savedEnvironment));
    EXPECT_EQ(overridden.apiKey, "k");
    EXPECT_EQ(overridden.vaultPassword, "p");
    for (const std::string& unusable : {std::string(), std::string("two\nlines")}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(parseDemoArguments(
            {}, [&](const std::string&) -> std::optional<std::string> { return unusable; })));
    }

    for (const Arguments& refused : std::vector<Arguments>{
             {"--port"}, {"--port", "80x"}, {"--port", "65536"}, {"--port", "-1"}, {"--latency-ms", "-5"},
             {"--latency-ms", "1.5"}, {"--api-key", ""}, {"--vault-password", "two\nlines"}, {"--verbose"}}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(parseDemoArguments(refused))) << refused.front();
    }
}

}  // namespace
}  // namespace outlayer::test
