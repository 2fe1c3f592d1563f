/*
 * Chooses the explanation for a row that cannot check its secret. A locked screen gets the unlock
 * text; every other kind gets the text saying it usually clears on its own.
 */
#include "OutlayerUI/config/SecretFieldCopy.h"

namespace outlayer::SecretFieldCopy {

std::string_view cannotCheckExplanation(KeychainFailureKind kind) noexcept {
    if (kind == KeychainFailureKind::lockedScreen) {
        return "Outlayer can't read the keyring while your computer is locked, so it can't tell whether this is "
               "saved. It checks again after you unlock.";
    }
    return "Outlayer can't reach the keyring right now, so it can't tell whether this is saved. This usually "
           "clears on its own.";
}

}  // namespace outlayer::SecretFieldCopy
