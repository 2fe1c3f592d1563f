/*
 * Maps one keyring read to the presence shown for that secret.
 */
#include "OutlayerUI/config/SecretPresence.h"

namespace outlayer {

SecretPresence SecretPresence::fromRead(const SecretRead& read, bool screenLocked) noexcept {
    switch (read.kind()) {
    case SecretRead::Kind::present:
        return set();
    case SecretRead::Kind::absent:
        return notSet();
    case SecretRead::Kind::failed:
        break;
    }
    // Only failed reads reach this line, so only they consult the error and the screen-lock flag.
    return cannotCheck(KeychainFailureKind::classify(read.error(), screenLocked));
}

}  // namespace outlayer
