// One whole fetch run against the stand-in service: 50 entries of 3 provider requests each, every
// provider answering after 50 ms, on 5 workers. The ideal is the provider time alone, ten rounds of
// three 50 ms answers on each worker, plus one finalize; "ratio" is the run's time over that ideal
// (target: at most 1.15).
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/refresh/RefreshOrchestrator.h"
#include "OutlayerKit/vault/Vault.h"
#include "standin/StandinBroker.h"
#include "standin/StandinService.h"
#include "support/QuickVault.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace outlayer;
using namespace std::chrono_literals;

constexpr int entryCount = 50;
constexpr int requestsPerEntry = 3;
constexpr int workers = 5;
constexpr auto providerLatency = 50ms;

const std::string apiKey = "bench-key";
const std::string password = "bench vault password";

struct Setup {
    std::shared_ptr<standin::SimulatedProviders> providers = std::make_shared<standin::SimulatedProviders>();
    std::unique_ptr<standin::StandinService> service;

    Setup() {
        standin::StandinService::Options options;
        options.account.apiKeys[apiKey] = standin::KeyState::active;
        JSONValue::Array vaultEntries;
        for (int i = 0; i < entryCount; ++i) {
            const std::string provider = "provider-" + std::to_string(i);
            // Each provider has its own host, so the 150 scripted host and path pairs are all
            // distinct.
            const std::string host = "p" + std::to_string(i) + ".bench.test";
            vaultEntries.push_back(JSONObject{{"provider", provider}, {"api_key", "sk-bench-" + std::to_string(i)}});
            JSONValue::Array requests;
            for (int r = 0; r < requestsPerEntry; ++r) {
                const std::string path = "/v1/usage/" + std::to_string(r);
                providers->script(host, path,
                                  {standin::ProviderReply::withStatus(200, R"({"usage":[1,2,3]})").after(providerLatency)});
                requests.push_back(JSONObject{{"url", "https://" + host + path}, {"purpose", "usage"}});
            }
            standin::ProviderCard card;
            card.providerID = provider;
            card.displayName = provider;
            card.lines = {{"model", "Model", 1.25, "USD", std::nullopt, std::nullopt}};
            standin::FetchSetup fetch;
            // The plan has the run send the key in an Authorization header with the Bearer scheme
            // and lists the entry's three request URLs.
            fetch.plan = JSONObject{{"auth_header", "Authorization"}, {"auth_scheme", "Bearer"},
                                    {"requests", std::move(requests)}};
            card.fetch = std::move(fetch);
            options.account.providers.push_back(std::move(card));
        }
        // Sealed cheaply: the key derivation is not what this measures.
        const JWECompact::Params params = test::quickParams();
        options.account.vault = standin::StoredVault{
            Vault::encrypt(VaultDocument{JSONObject{{"entries", std::move(vaultEntries)}}}, password, params), 1,
            std::nullopt};
        // The broker feature shares the providers object with this setup, so the scripted replies
        // are the ones the broker answers with.
        std::vector<std::unique_ptr<standin::StandinFeature>> features;
        features.push_back(standin::brokerFeature(providers));
        service = std::make_unique<standin::StandinService>(std::move(options), std::move(features));
    }

    std::unique_ptr<RefreshOrchestrator> orchestrator() const {
        // Each call makes a fresh orchestrator with 5 workers and the quick vault opener.
        return std::make_unique<RefreshOrchestrator>(
            service->baseURL(), apiKey, std::make_shared<CurlTransport>(), workers, RefreshOrchestrator::defaultRunBudget,
            RefreshOrchestrator::defaultNow, RefreshOrchestrator::defaultSleep, test::quickVaultOpener());
    }

    // One finalize of a fresh run, as the run's own finalize costs.
    std::chrono::duration<double> finalizeTime() const {
        // Creates a fetch run with no entries and times only its single finalize; creating the run
        // stays outside the measure.
        const APIClient client(service->baseURL(), apiKey, std::make_shared<CurlTransport>());
        const std::string runID = client.createFetchRun(std::vector<std::string>{}).runID;
        const auto start = std::chrono::steady_clock::now();
        client.finalizeRunOnce(runID, false);
        return std::chrono::steady_clock::now() - start;
    }
};

void BM_FetchRun50x3(benchmark::State& state) {
    const Setup setup;
    std::chrono::duration<double> runs{};
    std::chrono::duration<double> finalizes{};
    for (auto _ : state) {
        // The orchestrator is made before the clock starts, so its construction is not in the run
        // time.
        auto orchestrator = setup.orchestrator();
        const auto start = std::chrono::steady_clock::now();
        const RefreshResult result = orchestrator->run(password);
        runs += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(result);
        // A run that fetched fewer than 50 outcomes would make the ratio meaningless, so the
        // benchmark stops with an error.
        if (result.outcomes.size() != static_cast<std::size_t>(entryCount)) {
            state.SkipWithError("the run did not fetch every entry");
            return;
        }
        // The finalize probe runs with timing paused, keeping it out of the library's own figure;
        // runs is measured separately.
        state.PauseTiming();
        finalizes += setup.finalizeTime();
        state.ResumeTiming();
    }
    const double iterationsDone = static_cast<double>(state.iterations());
    // Ceiling division in integers, (50 + 4) / 5 = 10, then stored as a double.
    const double rounds = (entryCount + workers - 1) / workers;
    // 10 rounds × 3 requests × 0.05 s gives 1.5 s of provider time.
    const double providerSeconds = rounds * requestsPerEntry * std::chrono::duration<double>(providerLatency).count();
    // Adds the average finalize; if it averaged 20 ms, the ideal would be 1.52 s.
    const double ideal = providerSeconds + finalizes.count() / iterationsDone;
    state.counters["ideal_ms"] = ideal * 1000;
    state.counters["run_ms"] = runs.count() / iterationsDone * 1000;
    // A run averaging 1.65 s against an ideal of 1.52 s gives a ratio of about 1.09.
    state.counters["ratio"] = runs.count() / iterationsDone / ideal;
}

// Five iterations on wall time, since the run mostly waits on network replies.
BENCHMARK(BM_FetchRun50x3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
