#include "OutlayerKit/vault/VaultError.h"

namespace outlayer {

std::string_view VaultError::name(Kind kind) noexcept {
    switch (kind) {
        case Kind::malformedBlob: return "malformedBlob";
        case Kind::invalidBase64URL: return "invalidBase64URL";
        case Kind::malformedHeader: return "malformedHeader";
        case Kind::unsupportedAlgorithm: return "unsupportedAlgorithm";
        case Kind::iterationFloor: return "iterationFloor";
        case Kind::missingP2S: return "missingP2S";
        case Kind::invalidSegmentLength: return "invalidSegmentLength";
        case Kind::wrongPassword: return "wrongPassword";
        case Kind::invalidPlaintextJSON: return "invalidPlaintextJSON";
    }
    return "unknown";
}

const char* VaultError::what() const noexcept {
    // Every name is a literal, so the view is terminated.
    return name(kind_).data();
}

}  // namespace outlayer
