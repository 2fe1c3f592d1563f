// Money texts per call, and reading the whole currency format table (done once per process).
#include "OutlayerKit/money/CurrencyFormatTable.h"
#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/wire/ResourceBundle.h"

#include "support/TestPaths.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace outlayer;

// Makes 1024 amounts in whole cents from 0 to 500,000,000, divided by 100, so up to 5,000,000.00.
// The fixed seed gives the same list on every call.
std::vector<double> amounts() {
    std::mt19937 generator(20260115);
    std::uniform_int_distribution<long long> cents(0, 500'000'000);
    std::vector<double> values(1024);
    for (double& value : values) {
        value = static_cast<double>(cents(generator)) / 100.0;
    }
    return values;
}

void moneyIn(benchmark::State& state, const char* code, const char* locale) {
    const std::vector<double> values = amounts();
    Formatters::money(0, code, locale);  // the locale's part of the table read before timing
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps around the 1024 amounts, so consecutive iterations format different
        // values.
        benchmark::DoNotOptimize(Formatters::money(values[i++ % values.size()], code, locale));
    }
}

void BM_MoneyUSDInEnUS(benchmark::State& state) { moneyIn(state, "USD", "en-US"); }
void BM_MoneyEGPInArEG(benchmark::State& state) { moneyIn(state, "EGP", "ar-EG"); }
void BM_MoneyCodeAffixInHiIN(benchmark::State& state) { moneyIn(state, "XYZ", "hi-IN"); }

void BM_HeroParts(benchmark::State& state) {
    const std::vector<double> values = amounts();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Formatters::heroParts(values[i++ % values.size()]));
    }
}

// The file is read once before timing; each iteration decodes the whole text again.
void BM_DecodeWholeTable(benchmark::State& state) {
    const auto file = ResourceBundle::module().resourcePath(CurrencyFormatTable::resourceName,
                                                            CurrencyFormatTable::resourceExtension);
    const std::string text = test::readFile(*file);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CurrencyFormatTable::decode(text));
    }
    // Bytes are iterations times the text size, so the report shows decoding throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// What the first money text of a process waits for: one locale's part of the table, read from the file.
void BM_ReadOneLocale(benchmark::State& state) {
    const auto file = ResourceBundle::module().resourcePath(CurrencyFormatTable::resourceName,
                                                            CurrencyFormatTable::resourceExtension);
    for (auto _ : state) {
        // A fresh PartialTable on each iteration, so opening the file and reading the de-DE part
        // are timed every time. rules returns a reference, so its address is what DoNotOptimize
        // keeps.
        CurrencyFormatTable::detail::PartialTable parts(*file);
        benchmark::DoNotOptimize(&parts.rules("de-DE"));
    }
}

}  // namespace

BENCHMARK(BM_MoneyUSDInEnUS);
BENCHMARK(BM_MoneyEGPInArEG);
BENCHMARK(BM_MoneyCodeAffixInHiIN);
BENCHMARK(BM_HeroParts);
// Whole-table work is reported in milliseconds.
BENCHMARK(BM_DecodeWholeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOneLocale)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
