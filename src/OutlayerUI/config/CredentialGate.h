#pragma once

#include "OutlayerKit/storage/SecretRead.h"
#include "OutlayerUI/config/ClientUnavailable.h"
#include "OutlayerUI/config/Credentials.h"

#include <string>
#include <variant>

// Whether a service client can be built now, or why not.
namespace outlayer::CredentialGate {

// The accepted base URL, or why it was refused (the application passes baseURLRejected).
using BaseURLCheck = std::variant<std::string, ClientUnavailable>;
using Result = std::variant<Credentials, ClientUnavailable>;

// A refused base URL wins without looking at the key read; then present gives the credentials,
// a failed read keychainUnavailable with its kind, absent needsAPIKey.
Result evaluate(const BaseURLCheck& baseURLCheck, const SecretRead& apiKeyRead, bool screenLocked);

}  // namespace outlayer::CredentialGate
