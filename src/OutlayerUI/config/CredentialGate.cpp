/*
 * Combines the base-URL check and the API key read into either the credentials for a service
 * client or the reason none can be built.
 */
#include "OutlayerUI/config/CredentialGate.h"

namespace outlayer::CredentialGate {

Result evaluate(const BaseURLCheck& baseURLCheck, const SecretRead& apiKeyRead, bool screenLocked) {
    // Checked first, so a key read is never classified when the URL was refused.
    if (const auto* refused = std::get_if<ClientUnavailable>(&baseURLCheck)) {
        return *refused;
    }
    switch (apiKeyRead.kind()) {
    case SecretRead::Kind::present:
        // The variant must hold the string here, because the refused alternative returned above.
        // The key text is copied into the credentials.
        return Credentials{std::get<std::string>(baseURLCheck), std::string(apiKeyRead.text())};
    case SecretRead::Kind::absent:
        return ClientUnavailable::needsAPIKey();
    case SecretRead::Kind::failed:
        break;
    }
    return ClientUnavailable::keychainUnavailable(KeychainFailureKind::classify(apiKeyRead.error(), screenLocked));
}

}  // namespace outlayer::CredentialGate
