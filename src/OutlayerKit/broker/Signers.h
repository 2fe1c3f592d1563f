#pragma once

#include "OutlayerKit/broker/BrokerTarget.h"
#include "OutlayerKit/broker/ForwardRequest.h"
#include "OutlayerKit/json/JSONValue.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// Request signers: turn a fetch plan's authentication settings and the entry's credential into the
// sign function that authenticates each provider request. No state; every function is thread-safe.
namespace outlayer::Signers {

// The plan's "signed_auth" names a scheme this client does not know (or none). The description is
// a fixed text: the kind comes from the plan and is kept apart in kind().
class UnsupportedSignerKind : public std::runtime_error {
public:
    explicit UnsupportedSignerKind(std::string kind);
    const std::string& kind() const noexcept { return kind_; }
    friend bool operator==(const UnsupportedSignerKind& a, const UnsupportedSignerKind& b) { return a.kind_ == b.kind_; }

private:
    std::string kind_;
};

class MalformedOVHCredential : public std::runtime_error {
public:
    MalformedOVHCredential();
    friend bool operator==(const MalformedOVHCredential&, const MalformedOVHCredential&) { return true; }
};

// An "ovh_v1" request body that is not strict base64. Fixed description: never the body itself.
class UndecodableBody : public std::runtime_error {
public:
    UndecodableBody();
    friend bool operator==(const UndecodableBody&, const UndecodableBody&) { return true; }
};

// The sign function of a fetch entry, from its plan (members "signed_auth", "auth_header",
// "auth_scheme") and its credential. Without "signed_auth" (or with null) the credential is injected
// into one header; "qc_hmac_v1" headers are computed once, now; "ovh_v1" signs every call anew with
// the service's clock (the plan's "server_now", taken at `planReceivedAtSec`, or now when absent).
// Throws UnsupportedSignerKind or MalformedOVHCredential.
SignFunction buildPlanSigner(const JSONValue& plan, const std::string& apiKey,
                             std::optional<std::int64_t> planReceivedAtSec);

// The scheme, one space and the credential; the bare credential when the scheme is absent or empty.
std::string buildAuthHeaderValue(const std::optional<std::string>& scheme, const std::string& apiKey);

// The "qc_hmac_v1" authorization and timestamp headers at `nowSec` (the system clock when absent).
BrokerHeaders signQuantConnectHMACV1(const JSONValue& signedAuth, const std::string& apiToken,
                                     std::optional<std::int64_t> nowSec);

// The four "ovh_v1" headers for one request at `timestampSec`.
// Throws MalformedOVHCredential or UndecodableBody.
BrokerHeaders signOVHV1(const JSONValue& signedAuth, const std::string& credential, const BrokerTarget& target,
                        const std::optional<std::string>& body, std::int64_t timestampSec);

// "application_secret:consumer_key", split at the first ":"; both parts non-empty.
// Throws MalformedOVHCredential.
std::pair<std::string, std::string> splitOVHCredential(std::string_view credential);

// Lower-case hex SHA-256 of the text's bytes.
std::string sha256Hex(std::string_view text);

// Two lower-case hex digits per byte, no separator.
std::string hexString(std::span<const unsigned char> digest);

// A sign function that returns `headers` whatever it is given.
SignFunction fixedHeadersSigner(BrokerHeaders headers);

}  // namespace outlayer::Signers
