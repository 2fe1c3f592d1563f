// A whole dashboard load against the demo stand-in, every answer of which waits 100 ms. The load's
// four requests run at once, so it should take about as long as the slowest of them alone: "ratio"
// is the load's time over the slowest single call's (target: at most 1.2).
#include "Outlayer/app/AppState.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/storage/SettingsFile.h"
#include "standin/DemoStandin.h"
#include "support/MemorySecretsStore.h"
#include "support/TestPaths.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace outlayer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto latency = 100ms;

struct Setup {
    test::TemporaryDirectory folder;
    std::unique_ptr<standin::DemoStandin> demo;
    std::shared_ptr<const HTTPTransport> transport = std::make_shared<CurlTransport>();
    std::unique_ptr<AppState> state;

    Setup() {
        standin::DemoStandin::Options options;
        options.latency = latency;
        // Sealed cheaply: the vault is not what this measures.
        options.vaultIterations = 1000;
        demo = std::make_unique<standin::DemoStandin>(options);
        auto secrets = std::make_shared<test::MemorySecretsStore>();
        secrets->write(SecretItem::apiKey, demo->apiKey());
        secrets->write(SecretItem::vaultPassword, demo->vaultPassword());
        auto settings = std::make_shared<SettingsStore>(std::make_shared<SettingsFile>(folder.path() / "settings.json"),
                                                        demo->service().baseURL());
        AppState::Probes probes{[] { return false; }, [] { return std::chrono::system_clock::now(); }};
        state = std::make_unique<AppState>(std::move(secrets), std::move(settings), CacheStore(folder.path() / "cache"),
                                           transport, std::move(probes));
    }

    APIClient client() const { return APIClient(demo->service().baseURL(), demo->apiKey(), transport); }
};

// Made on first use and ended in main, while the application object still exists.
std::unique_ptr<Setup> instance;

Setup& setup() {
    if (!instance) {
        instance = std::make_unique<Setup>();
    }
    return *instance;
}

// The median of a few runs of one call.
Clock::duration median(const std::function<void()>& call) {
    std::vector<Clock::duration> times;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        call();
        times.push_back(Clock::now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

Clock::duration slowestSingleCall() {
    static const Clock::duration slowest = [] {
        const APIClient client = setup().client();
        return std::max({median([&] { client.summary(); }), median([&] { client.breakdown(); }),
                         median([&] { client.providers(); }), median([&] { client.preferences(); })});
    }();
    return slowest;
}

void SlowestSingleCall(benchmark::State& state) {
    const APIClient client = setup().client();
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.summary());
    }
    state.counters["slowest_ms"] = std::chrono::duration<double, std::milli>(slowestSingleCall()).count();
}
BENCHMARK(SlowestSingleCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void DashboardLoad(benchmark::State& state) {
    AppState& appState = *setup().state;
    const Clock::duration slowest = slowestSingleCall();
    Clock::duration total{};
    for (auto _ : state) {
        const auto start = Clock::now();
        QCoro::waitFor(appState.syncDisplay());
        total += Clock::now() - start;
    }
    if (appState.lastError()) {
        state.SkipWithError(appState.lastError()->c_str());
        return;
    }
    const double perLoad = std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
    state.counters["ratio"] = perLoad / std::chrono::duration<double>(slowest).count();
}
BENCHMARK(DashboardLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    // The state's tasks resume on this thread's event loop.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    instance.reset();
    return 0;
}
