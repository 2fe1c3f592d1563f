#pragma once

#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/Vault.h"
#include "OutlayerKit/vault/VaultOpener.h"

#include <cstdint>
#include <vector>

namespace outlayer::test {

// Tests that are not about the iteration count seal vaults at a small one and open them through the
// codec's test bounds; the real count, slow above all under the sanitizers, is kept for the few that
// need it.
inline constexpr std::int64_t quickIterations = 1000;

inline std::vector<std::uint8_t> testSalt() {
    return {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
}

inline JWECompact::Params quickParams() { return JWECompact::Params{testSalt(), quickIterations}; }

// Opens vaults sealed at the small count: what the orchestrators and resolvers under test are given.
inline Vault::Opener quickVaultOpener() {
    return [](std::string_view jwe, std::string_view password, std::stop_token stop) {
        return Vault::detail::decryptWithin(jwe, password, quickIterations, JWECompact::maximumIterations,
                                            std::move(stop));
    };
}

}  // namespace outlayer::test
