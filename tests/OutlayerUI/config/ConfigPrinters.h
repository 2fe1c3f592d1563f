/*
 * Supplies GoogleTest PrintTo overloads so that failed expectations on configuration values print
 * a case label. The keychain failure kind follows in parentheses when one is present, and a
 * rejection reason follows when it is not empty.
 */
#pragma once

#include "OutlayerUI/config/ClientUnavailable.h"
#include "OutlayerUI/config/ConfigState.h"
#include "OutlayerUI/config/ConfigStateResolver.h"
#include "OutlayerUI/config/SecretPresence.h"

#include <ostream>

// Readable failure messages for the configuration values.
namespace outlayer {

inline void PrintTo(KeychainFailureKind kind, std::ostream* out) { *out << kind.logLabel(); }

// Prints nothing for an empty optional, so a case without a keychain failure shows only its label;
// for example, a set presence prints just "set".
inline void printKind(const std::optional<KeychainFailureKind>& kind, std::ostream* out) {
    if (kind) {
        *out << "(" << kind->logLabel() << ")";
    }
}

inline void PrintTo(const ConfigState& state, std::ostream* out) { *out << "ConfigState " << state.logCode(); }

inline void PrintTo(const SecretPresence& presence, std::ostream* out) {
    // Each names array is indexed by the case enum's integer value, so its order must follow the
    // enum's declaration order, or the printed label will not match the value.
    constexpr const char* names[] = {"cannotCheck", "set", "notSet"};
    *out << names[static_cast<int>(presence.presenceCase())];
    printKind(presence.keychainFailure(), out);
}

inline void PrintTo(const ClientUnavailable& unavailable, std::ostream* out) {
    constexpr const char* names[] = {"keychainUnavailable", "baseURLRejected", "needsAPIKey"};
    *out << "ClientUnavailable::" << names[static_cast<int>(unavailable.unavailableCase())];
    printKind(unavailable.keychainFailure(), out);
    if (!unavailable.reason().empty()) {
        *out << "(" << unavailable.reason() << ")";
    }
}

namespace ConfigStateResolver {
// Declared inside ConfigStateResolver so that argument-dependent lookup finds it for PopoverRoot
// values.
inline void PrintTo(const PopoverRoot& root, std::ostream* out) {
    constexpr const char* names[] = {"keychainPrompt", "setupPrompt", "serviceList"};
    *out << names[static_cast<int>(root.rootCase())];
    printKind(root.keychainFailure(), out);
}
}  // namespace ConfigStateResolver

}  // namespace outlayer
