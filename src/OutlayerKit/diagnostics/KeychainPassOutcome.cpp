/*
 * Turns the failed reads of one keyring pass into classifications. Each read gets its own keyring
 * hint, based on whether a locked screen explains its failure.
 */
#include "OutlayerKit/diagnostics/KeychainPassOutcome.h"

#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/storage/KeychainError.h"

namespace outlayer::KeychainPassOutcome {

std::vector<ErrorClassification> classifications(const std::vector<SecretRead>& reads, bool screenIsLocked) {
    std::vector<ErrorClassification> result;
    for (const SecretRead& read : reads) {
        if (read.kind() != SecretRead::Kind::failed) {
            continue;
        }
        // The hint is the inverse of this flag: a locked-screen failure is classified with false,
        // which gives "keychain_locked" whatever the status.
        const bool lockedScreen =
            KeychainFailureKind::classify(read.error(), screenIsLocked) == KeychainFailureKind::lockedScreen;
        result.push_back(ErrorClassifier::classify(read.error(), !lockedScreen));
    }
    return result;
}

}  // namespace outlayer::KeychainPassOutcome
