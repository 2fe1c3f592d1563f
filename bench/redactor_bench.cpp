// The secret redactor's cost against the length of the text, from 1 KB to 1 MB: an ordinary log text
// full of things to redact, and texts built so that a backtracking engine running the rules as they
// are written would take time quadratic in their length. Every series should report O(N).
#include "OutlayerTelemetryCore/SecretRedactor.h"

#include <benchmark/benchmark.h>

#include <string>

using outlayer::SecretRedactor;

namespace {

std::string repeatTo(const std::string& unit, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) {
        out += unit;
    }
    out.resize(bytes);
    return out;
}

const std::string logLine =
    "2026-12-16T07:50:41Z refresh: GET https://alice:pw@api.example.com/api/v1/dashboard/summary?provider=p1 -> 502; "
    "forwarded POST https://api.example.com/broker/v1/forward?sig=abc; Authorization: Bearer ya29.a0AfB_byC7xQm2; "
    "key sk-proj-AbC123dEf456GhI7 token aaaaaaaa.bbbbbbbb.cccccccc run 7f3c857 ok, 12 entries.\n";

void run(benchmark::State& state, const std::string& unit) {
    const std::string text = repeatTo(unit, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(SecretRedactor::scrubText(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}

// Ordinary log text: every rule fires many times.
void BM_ScrubLogText(benchmark::State& state) { run(state, logLine); }
// Plain prose with nothing to redact, the most common case.
void BM_ScrubProse(benchmark::State& state) {
    run(state, "The refresh finished with 12 entries; two were skipped (reauth needed), one was rate limited. ");
}
// One scheme-like run with no "://": the URL rule as written retries from every letter.
void BM_ScrubSchemeRun(benchmark::State& state) { run(state, "a."); }
// One run of word characters with no dot: the dotted-token rule as written retries from every
// character, each time scanning to the end of the run.
void BM_ScrubWordRun(benchmark::State& state) { run(state, "k"); }
// Dotted chains one segment short, again and again.
void BM_ScrubShortChains(benchmark::State& state) { run(state, "aaaaaaaa.aaaaaaaa.b "); }
// "Bearer" followed by nothing but white space.
void BM_ScrubBearerBlanks(benchmark::State& state) {
    const std::string text = "Bearer" + std::string(static_cast<std::size_t>(state.range(0)), ' ') + "\"";
    for (auto _ : state) {
        benchmark::DoNotOptimize(SecretRedactor::scrubText(text));
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

#define REDACTOR_SIZES RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_ScrubLogText)->REDACTOR_SIZES;
BENCHMARK(BM_ScrubProse)->REDACTOR_SIZES;
BENCHMARK(BM_ScrubSchemeRun)->REDACTOR_SIZES;
BENCHMARK(BM_ScrubWordRun)->REDACTOR_SIZES;
BENCHMARK(BM_ScrubShortChains)->REDACTOR_SIZES;
BENCHMARK(BM_ScrubBearerBlanks)->REDACTOR_SIZES;

BENCHMARK_MAIN();
