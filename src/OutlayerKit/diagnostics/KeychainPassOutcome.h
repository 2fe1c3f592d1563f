#pragma once

#include "OutlayerKit/diagnostics/ErrorClassification.h"
#include "OutlayerKit/storage/SecretRead.h"

#include <vector>

namespace outlayer {

// The failures of one keyring pass (reading both secrets), classified for the keyring gate.
namespace KeychainPassOutcome {

// One classification per failed read, in the order of the reads: a KeychainError -25308 while the
// screen is locked with the keyring hint false ("keychain_locked"), every other failure with true.
std::vector<ErrorClassification> classifications(const std::vector<SecretRead>& reads, bool screenIsLocked);

}  // namespace KeychainPassOutcome

}  // namespace outlayer
