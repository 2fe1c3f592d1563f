#pragma once

#include "OutlayerKit/vault/Vault.h"

#include <functional>
#include <stop_token>
#include <string_view>

namespace outlayer::Vault {

// How the refresh run and its OAuth resolver open a vault text: Vault::decrypt everywhere but in
// tests and benchmarks, which open vaults sealed at a small iteration count. Must be safe to call
// from any thread; throws what Vault::decrypt throws.
using Opener = std::function<Decrypted(std::string_view jwe, std::string_view password, std::stop_token stop)>;

}  // namespace outlayer::Vault
