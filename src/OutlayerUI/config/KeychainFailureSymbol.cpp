/*
 * Picks the symbol by failure kind. Every kind except lockedScreen, including unexpected, gets the
 * warning triangle.
 */
#include "OutlayerUI/config/KeychainFailureSymbol.h"

namespace outlayer::KeychainFailureSymbol {

std::string_view name(KeychainFailureKind kind) noexcept {
    return kind == KeychainFailureKind::lockedScreen ? "lock" : "exclamationmark.triangle";
}

}  // namespace outlayer::KeychainFailureSymbol
