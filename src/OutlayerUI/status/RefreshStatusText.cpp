#include "OutlayerUI/status/RefreshStatusText.h"

namespace outlayer::RefreshStatusText {

std::string_view scheduledSkipKeychain(KeychainFailureKind kind) noexcept {
    if (kind == KeychainFailureKind::lockedScreen) {
        return "Skipped scheduled refresh — computer was locked; will retry when you unlock.";
    }
    return "Skipped scheduled refresh — keyring unavailable; will retry after next wake.";
}

}  // namespace outlayer::RefreshStatusText
