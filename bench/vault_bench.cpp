// Opening a vault costs one key derivation and almost nothing else: the open is measured against
// libcrypto's PBKDF2 alone at the same iteration count (target: at most 1.05 times as long).
#include "OutlayerKit/vault/Vault.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace outlayer;

const std::string password = "a vault password of ordinary length";
const JWECompact::Params params{std::vector<std::uint8_t>(16, 0x3C), 600000};

// A vault of a realistic size: a few dozen entries with metadata.
const std::string& sealedVault() {
    static const std::string sealed = [] {
        std::string text = R"({"version":3,"entries":[)";
        for (int i = 0; i < 40; ++i) {
            text += (i > 0 ? "," : "");
            const std::string n = std::to_string(i);
            text += R"({"provider":"provider-)" + n + R"(","api_key":"sk-0123456789abcdef0123456789abcdef",)" +
                    R"("metadata":{"instance_key":"account-)" + n + R"(","label":"Production"}})";
        }
        text += "]}";
        return JWECompact::encrypt(asBytes(text), password, params);
    }();
    return sealed;
}

void pbkdf2Alone() {
    const std::string_view algorithm = JWECompact::keyManagementAlgorithm;
    std::vector<unsigned char> salt(algorithm.begin(), algorithm.end());
    salt.push_back(0);
    salt.insert(salt.end(), params.p2s.begin(), params.p2s.end());
    unsigned char key[16];
    const int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                                     static_cast<int>(salt.size()), static_cast<int>(params.p2c), EVP_sha256(),
                                     sizeof key, key);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(key);
}

void openVault() {
    Vault::Decrypted opened = Vault::decrypt(sealedVault(), password);
    benchmark::DoNotOptimize(opened);
}

void BM_PBKDF2Alone(benchmark::State& state) {
    for (auto _ : state) pbkdf2Alone();
}

void BM_OpenVault(benchmark::State& state) {
    sealedVault();
    for (auto _ : state) openVault();
}

// Both in turn within each iteration, so that load from elsewhere on the machine falls on both
// alike; "ratio" is the open's time over the derivation's.
void BM_OpenVaultOverPBKDF2(benchmark::State& state) {
    sealedVault();
    std::chrono::duration<double> derivation{};
    std::chrono::duration<double> open{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pbkdf2Alone();
        const auto t1 = std::chrono::steady_clock::now();
        openVault();
        const auto t2 = std::chrono::steady_clock::now();
        derivation += t1 - t0;
        open += t2 - t1;
    }
    state.counters["ratio"] = open.count() / derivation.count();
}

BENCHMARK(BM_PBKDF2Alone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenVault)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenVaultOverPBKDF2)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
