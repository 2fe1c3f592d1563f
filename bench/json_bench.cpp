// Parsing and writing realistic service payloads with our JSON core, side by side with RapidJSON's
// DOM and nlohmann/json (both used here only, as yardsticks).
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>
#include <string>

using outlayer::JSONObject;
using outlayer::JSONValue;

namespace {

// One generator with a fixed seed serves every builder, so each process builds the same payloads.
// The order of the builders' calls decides which values each one draws. That order is fixed by
// payload: summary, providers, breakdown, then fetch run.
std::mt19937& rng() {
    static std::mt19937 generator(20261216);
    return generator;
}

double amount() { return std::uniform_int_distribution<int>(0, 5'000'000)(rng()) / 100.0; }
// Uniform over 0 to n-1, so n must be at least 1; pick(2) gives 0 or 1.
int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng()); }

const char* const currencies[] = {"USD", "EUR", "GBP", "JPY"};
// Fifteen names. providerID indexes them modulo 15, as currencyMap indexes the four currencies
// modulo 4.
const char* const providers[] = {"openai", "anthropic", "aws", "gcp", "azure", "cloudflare", "vercel", "fly",
                                 "digitalocean", "hetzner", "ovh", "linode", "mistral", "cohere", "replicate"};

// Keys cycle through the four currency codes. The callers pass n from 1 to 3, so every key in one
// map is distinct.
JSONObject currencyMap(int n) {
    JSONObject map;
    for (int i = 0; i < n; ++i) {
        map.set(currencies[i % 4], amount());
    }
    return map;
}

// The first fifteen ids are the bare names. From index 15 on, the index is appended so ids stay
// distinct; i = 17 gives "aws-17".
std::string providerID(int i) { return std::string(providers[i % 15]) + (i >= 15 ? "-" + std::to_string(i) : ""); }

// Builds 60 burn entries with one or two currencies each, 25 stale cards and 40 limit cards, each
// card nesting one level of objects.
JSONValue summary() {
    JSONObject burn;
    for (int i = 0; i < 60; ++i) {
        burn.set(providerID(i), currencyMap(1 + pick(2)));
    }
    JSONValue::Array stale, limits;
    for (int i = 0; i < 25; ++i) {
        // The instance key is empty unless i is a multiple of 3, and every fourth card is blocked,
        // so the payload mixes empty and filled strings and both booleans.
        stale.push_back(JSONObject{{"provider_id", providerID(i)}, {"instance_key", i % 3 ? "" : "team-" + std::to_string(i)},
                                   {"display_name", "Provider " + std::to_string(i)}, {"days", pick(9)}, {"blocked", i % 4 == 0}});
    }
    for (int i = 0; i < 40; ++i) {
        // The display name carries a non-ASCII character, so the parsers and writers also handle
        // multibyte text.
        limits.push_back(JSONObject{{"provider_id", providerID(i)}, {"instance_key", ""},
                                    {"display_name", "Provider \u00e9 " + std::to_string(i)},
                                    {"limit", JSONObject{{"amount", amount()}, {"currency", "USD"}, {"period", "month"}}},
                                    {"spent", amount()}, {"percent", pick(130)}, {"level", i % 3 ? "ok" : "warning"}});
    }
    return JSONObject{{"mtd", currencyMap(3)}, {"burn_rate_7day", currencyMap(3)}, {"forecast", currencyMap(3)},
                      {"days_remaining", 15}, {"per_provider_burn", burn}, {"previous_month", currencyMap(3)},
                      {"incomplete_card_count", 2}, {"newest_fetched_at", "2026-12-16T07:50:41Z"},
                      {"enabled_provider_count", 30}, {"stale_cards", stale}, {"credits", currencyMap(2)},
                      {"previous_month_credits", currencyMap(1)}, {"limit_cards", limits}};
}

// Builds 120 account objects. An index that is a multiple of 7 gets error strings; every other
// account gets JSON null in both error fields, so nulls are common.
JSONValue providerList() {
    JSONValue::Array list;
    for (int i = 0; i < 120; ++i) {
        list.push_back(JSONObject{
            {"id", providerID(i)}, {"display_name", "Provider account " + std::to_string(i)}, {"name", providerID(i)},
            {"instance_key", i % 4 ? "" : "org_" + std::to_string(i * 7919)}, {"instance_label", "Production"},
            {"enabled", i % 9 != 0}, {"last_fetched_at", "2026-12-15T23:10:05.123Z"},
            {"last_error", i % 7 ? JSONValue() : JSONValue("upstream answered 503 Service Unavailable")},
            {"last_error_code", i % 7 ? JSONValue() : JSONValue("provider_unavailable")},
            {"credential_kind", i % 2 ? "api_key" : "oauth"},
            {"balance", JSONObject{{"amount", amount()}, {"currency", currencies[i % 4]}, {"as_of", "2026-12-15T00:00:00Z"},
                                   {"is_estimate", i % 2 == 0}, {"basis", "prepaid_credit"}}},
            {"spend_limit", JSONObject{{"amount", amount()}, {"currency", "USD"}, {"spent", amount()}, {"level", "ok"}}}});
    }
    return list;
}

// Builds 400 flat rows, the largest array in the set. Token counts reach 1,999,999,999, which
// still fits an int.
JSONValue breakdown() {
    JSONValue::Array rows;
    for (int i = 0; i < 400; ++i) {
        rows.push_back(JSONObject{{"model", "gpt-model-" + std::to_string(i % 37) + "-2026-0" + std::to_string(i % 9)},
                                  {"amount", amount()}, {"currency", currencies[i % 2]}, {"group", i % 3 ? "text" : "image"},
                                  {"surface", i % 2 ? "api" : "batch"}, {"display_name", "Model line " + std::to_string(i)},
                                  {"detail", "input tokens \u00d7 " + std::to_string(pick(100000))},
                                  {"is_credit", i % 50 == 0}, {"requests", pick(1000000)}, {"tokens", pick(2000000000)}});
    }
    return JSONObject{{"provider_id", "openai"}, {"instance_key", ""}, {"totals", currencyMap(2)}, {"kind", "usage"},
                      {"label", "Usage by model"}, {"rows", rows}};
}

// Builds 150 entries of 12 steps each, 1800 step objects in all. Each step nests request, headers,
// extract and until objects, so this is the most deeply nested payload.
JSONValue fetchRunCreation() {
    JSONValue::Array entries;
    for (int i = 0; i < 150; ++i) {
        JSONValue::Array steps;
        for (int s = 0; s < 12; ++s) {
            steps.push_back(JSONObject{
                {"kind", s % 3 == 0 ? "request" : (s % 3 == 1 ? "poll" : "for_each")},
                {"request", JSONObject{{"method", "GET"}, {"url", "https://api.provider.example/v1/organizations/{{org_id}}/usage?start={{start}}&page=" + std::to_string(s)},
                                       {"headers", JSONObject{{"Accept", "application/json"}, {"X-Api-Version", "2026-01-01"}}},
                                       {"body", JSONValue()}}},
                {"extract", JSONValue::Array{JSONObject{{"name", "ids"}, {"kind", "string_list"}, {"path", "data.items"}},
                                             JSONObject{{"name", "next"}, {"kind", "value"}, {"path", "meta.next_page"}}}},
                {"until", JSONObject{{"path", "status"}, {"equals", "complete"}}},
                {"max_iterations", 30}, {"interval_ms", 2000}});
        }
        entries.push_back(JSONObject{
            {"provider_id", providerID(i)}, {"instance_key", i % 5 ? "" : "acct-" + std::to_string(i)},
            {"config", JSONObject{{"region", "eu-west-1"}, {"org_id", "org-" + std::to_string(i * 31337)}, {"currency", "USD"}}},
            {"credential", JSONObject{{"kind", i % 2 ? "vault_key" : "oauth_mint"}, {"sentinel_key", "sk_" + std::to_string(i)},
                                      {"mint_path", "/mint/" + providerID(i)}}},
            {"plan", JSONObject{{"program", JSONObject{{"purpose", "usage"}, {"bindings", JSONObject{{"start", "2026-12-01"}}},
                                                       {"steps", steps}}}}}});
    }
    return JSONObject{{"run_id", "run_01JF3Z6T4Q2R8K9M7N5P1X0Y2A"}, {"entries", entries}};
}

// All four payloads are built and serialized once, on the first call, so that cost stays out of
// every timed loop. which must be 0 to 3, matching DenseRange(0, 3) and payloadNames.
const std::string& payload(int which) {
    static const std::string texts[] = {summary().serialized(), providerList().serialized(), breakdown().serialized(),
                                        fetchRunCreation().serialized()};
    return texts[which];
}

const char* const payloadNames[] = {"summary", "providers", "breakdown", "fetch_run"};

void setLabel(benchmark::State& state, int which) {
    const std::string& text = payload(which);
    // Bytes are iterations times the payload size, so the report shows throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    // The KB figure uses integer division, so a payload of 2500 bytes is labelled 2 KB.
    state.SetLabel(std::string(payloadNames[which]) + " " + std::to_string(text.size() / 1024) + " KB");
}

void ParseOurs(benchmark::State& state) {
    const std::string& text = payload(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        JSONValue value = outlayer::parseJSON(text);
        benchmark::DoNotOptimize(value);
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

void ParseRapidJSON(benchmark::State& state) {
    const std::string& text = payload(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) state.SkipWithError("parse error");
        benchmark::DoNotOptimize(document);
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

void ParseNlohmann(benchmark::State& state) {
    const std::string& text = payload(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // ordered_json keeps object keys in insertion order rather than sorting them.
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

void SerializeOurs(benchmark::State& state) {
    // The payload is parsed once before the loop, so only writing is timed. out starts empty on
    // every iteration, so its growth is part of the cost.
    const JSONValue value = outlayer::parseJSON(payload(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        std::string out;
        outlayer::serializeJSON(value, out);
        benchmark::DoNotOptimize(out);
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

void SerializeRapidJSON(benchmark::State& state) {
    const std::string& text = payload(static_cast<int>(state.range(0)));
    // The document is parsed once outside the loop. The buffer and writer are made anew on each
    // iteration, as the string is in the other writers.
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

void SerializeNlohmann(benchmark::State& state) {
    const nlohmann::ordered_json value = nlohmann::ordered_json::parse(payload(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        std::string out = value.dump();
        benchmark::DoNotOptimize(out);
    }
    setLabel(state, static_cast<int>(state.range(0)));
}

// One object with n distinct keys, as a provider body relayed through the broker may hold: ASCII
// keys, or non-ASCII ones half precomposed and half decomposed. The time per key must not grow with n
// (the fit should say N). Freeing the large values lets malloc hand memory back to the kernel on
// every iteration; GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000 keeps that noise out.
std::string objectWithKeys(int n, bool ascii) {
    // For n = 2 with ASCII keys the text is {"key0":0,"key1":1}. The index suffix keeps every key
    // distinct in bytes, also in the non-ASCII form, where even indices take the precomposed
    // spelling.
    std::string text = "{";
    for (int i = 0; i < n; ++i) {
        text += i == 0 ? "\"" : ",\"";
        text += ascii ? "key" : (i % 2 == 0 ? "cl\u00e9" : "cle\u0301");
        text += std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

void ParseObjectKeys(benchmark::State& state) {
    // A second argument of 0 selects ASCII keys and 1 selects non-ASCII ones.
    const std::string text = objectWithKeys(static_cast<int>(state.range(0)), state.range(1) == 0);
    for (auto _ : state) {
        JSONValue value = outlayer::parseJSON(text);
        benchmark::DoNotOptimize(value);
    }
    // Records the key count so the library can fit the time per iteration against n.
    state.SetComplexityN(state.range(0));
    state.SetLabel(state.range(1) == 0 ? "ASCII keys" : "non-ASCII keys");
}

}  // namespace

// CreateRange(256, 32768, 4) yields 256, 1024, 4096, 16384 and 32768. Each key kind is registered
// on its own so that each gets its own complexity fit.
BENCHMARK(ParseObjectKeys)->ArgsProduct({benchmark::CreateRange(1 << 8, 1 << 15, 4), {0}})->Complexity(benchmark::oN);
BENCHMARK(ParseObjectKeys)->ArgsProduct({benchmark::CreateRange(1 << 8, 1 << 15, 4), {1}})->Complexity(benchmark::oN);
// Runs each of the four payloads.
BENCHMARK(ParseOurs)->DenseRange(0, 3);
BENCHMARK(ParseRapidJSON)->DenseRange(0, 3);
BENCHMARK(ParseNlohmann)->DenseRange(0, 3);
BENCHMARK(SerializeOurs)->DenseRange(0, 3);
BENCHMARK(SerializeRapidJSON)->DenseRange(0, 3);
BENCHMARK(SerializeNlohmann)->DenseRange(0, 3);

BENCHMARK_MAIN();
