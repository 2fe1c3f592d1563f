#include "OutlayerKit/broker/Signers.h"

#include "OutlayerKit/broker/BrokerJSON.h"
#include "OutlayerKit/crypto/Digest.h"
#include "OutlayerKit/text/Base64.h"
#include "OutlayerKit/text/Decimal.h"
#include "OutlayerKit/wire/SafeInt.h"

#include <chrono>
#include <limits>

namespace outlayer::Signers {
namespace {

using BrokerJSON::stringMember;

std::int64_t systemClockSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Clock offsets and readings far outside any real clock must not overflow.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

}  // namespace

UnsupportedSignerKind::UnsupportedSignerKind(std::string kind)
    : std::runtime_error("unsupported request signing scheme"), kind_(std::move(kind)) {}

MalformedOVHCredential::MalformedOVHCredential()
    : std::runtime_error("ovh_v1 credential must be 'application_secret:consumer_key'") {}

UndecodableBody::UndecodableBody() : std::runtime_error("request body is not valid base64") {}

std::string buildAuthHeaderValue(const std::optional<std::string>& scheme, const std::string& apiKey) {
    if (scheme && !scheme->empty()) {
        return *scheme + " " + apiKey;
    }
    return apiKey;
}

BrokerHeaders signQuantConnectHMACV1(const JSONValue& signedAuth, const std::string& apiToken,
                                     std::optional<std::int64_t> nowSec) {
    const std::string timestamp = decimal(nowSec.value_or(systemClockSeconds()));
    const std::string digest = sha256Hex(apiToken + ":" + timestamp);
    const std::string user = stringMember(signedAuth, "user_id").value_or("");
    const std::string token = Base64::encode(user + ":" + digest);
    const std::string authorizationHeader = stringMember(signedAuth, "authorization_header").value_or("Authorization");
    const std::string scheme = stringMember(signedAuth, "authorization_scheme").value_or("Basic");
    const std::string timestampHeader = stringMember(signedAuth, "timestamp_header").value_or("Timestamp");
    BrokerHeaders headers;
    headers[timestampHeader] = timestamp;
    // When both settings name one header, the authorization wins: without it nothing authenticates.
    headers[authorizationHeader] = scheme + " " + token;
    return headers;
}

std::pair<std::string, std::string> splitOVHCredential(std::string_view credential) {
    const std::size_t colon = credential.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == credential.size()) {
        throw MalformedOVHCredential();
    }
    return {std::string(credential.substr(0, colon)), std::string(credential.substr(colon + 1))};
}

BrokerHeaders signOVHV1(const JSONValue& signedAuth, const std::string& credential, const BrokerTarget& target,
                        const std::optional<std::string>& body, std::int64_t timestampSec) {
    const auto [secret, consumerKey] = splitOVHCredential(credential);
    const std::string timestamp = decimal(timestampSec);
    std::string url = "https://" + target.host + target.path;
    if (target.query && !target.query->empty()) {
        url += "?" + *target.query;
    }
    std::optional<std::string> rawBody;
    if (body) {
        rawBody = Base64::decode(*body);
        if (!rawBody) {
            throw UndecodableBody();
        }
    }
    Digest sha1 = Digest::sha1();
    sha1.update(secret).update("+").update(consumerKey).update("+").update(target.method).update("+");
    sha1.update(url).update("+");
    if (rawBody) {
        sha1.update(*rawBody);
    }
    sha1.update("+").update(timestamp);
    return {
        {"X-Ovh-Application", stringMember(signedAuth, "application_key").value_or("")},
        {"X-Ovh-Consumer", consumerKey},
        {"X-Ovh-Timestamp", timestamp},
        {"X-Ovh-Signature", "$1$" + sha1.hex()},
    };
}

std::string sha256Hex(std::string_view text) { return Digest::sha256Hex(text); }

std::string hexString(std::span<const unsigned char> digest) { return outlayer::hexString(digest); }

SignFunction fixedHeadersSigner(BrokerHeaders headers) {
    return [headers = std::move(headers)](const BrokerTarget&, const std::optional<std::string>&) { return headers; };
}

SignFunction buildPlanSigner(const JSONValue& plan, const std::string& apiKey,
                             std::optional<std::int64_t> planReceivedAtSec) {
    const JSONValue* signedAuth = plan.objectValue() ? plan.member("signed_auth") : nullptr;
    if (signedAuth == nullptr || signedAuth->isNull()) {
        const std::string name = stringMember(plan, "auth_header").value_or("");
        return fixedHeadersSigner({{name, buildAuthHeaderValue(stringMember(plan, "auth_scheme"), apiKey)}});
    }
    const std::string kind = stringMember(*signedAuth, "kind").value_or("");
    if (kind == "qc_hmac_v1") {
        return fixedHeadersSigner(signQuantConnectHMACV1(*signedAuth, apiKey, std::nullopt));
    }
    if (kind == "ovh_v1") {
        splitOVHCredential(apiKey);
        const JSONValue* serverNowValue = signedAuth->member("server_now");
        const std::optional<double> serverNow = serverNowValue ? serverNowValue->numberValue() : std::nullopt;
        if (!serverNow) {
            throw UnsupportedSignerKind("ovh_v1 without server_now");
        }
        const std::int64_t offset =
            saturatingSubtract(SafeInt::of(*serverNow), planReceivedAtSec.value_or(systemClockSeconds()));
        return [settings = *signedAuth, apiKey, offset](const BrokerTarget& target, const std::optional<std::string>& body) {
            return signOVHV1(settings, apiKey, target, body, saturatingAdd(systemClockSeconds(), offset));
        };
    }
    throw UnsupportedSignerKind(kind);
}

}  // namespace outlayer::Signers
