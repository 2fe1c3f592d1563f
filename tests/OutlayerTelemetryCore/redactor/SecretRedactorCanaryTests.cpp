#include "OutlayerTelemetryCore/SecretRedactor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {
namespace {

// Secrets of every kind the application holds, each planted in the form in which it turns up in
// text, and the part of it that must never come out.
struct Canary {
    const char* name;
    std::string planted;
    std::string secret;
    bool isURL = false;
};

const std::string jwe =
    "eyJhbGciOiJQQkVTMi1IUzI1NitBMTI4S1ciLCJlbmMiOiJBMjU2R0NNIn0.kF2x9QbLr7Pw0sZt4YcVnE1Hd8Ju3Ma6"
    ".Zk3Lp9Qw2Xe7Rt1Y.U2FsdGVkX19vYXV0aF90b2tlbnNfYW5kX2tleXM.mT4qZ8vR1nK6wC3yB0fJ5g";

const std::vector<Canary> canaries = {
    {"service API key", "ol_live_7fK2pQ9xLm4Rt8Vw", "7fK2pQ9xLm4Rt8Vw"},
    {"provider API key", "sk-proj-AbC123dEf456GhI7", "AbC123dEf456GhI7"},
    {"short bearer token", "Bearer q8Zp3", "q8Zp3"},
    {"OAuth access token", "ya29_a0AfB-byC7xQm2Lk9Pz4Rt6Vw8Yu1Io3Nb", "a0AfB-byC7xQm2Lk9Pz4Rt6Vw8Yu1Io3Nb"},
    {"generated vault password", "Vx7-correct-horse-battery-staple-9", "correct-horse-battery-staple"},
    {"compact JWE", jwe, "kF2x9QbLr7Pw0sZt4YcVnE1Hd8Ju3Ma6"},
    {"broker URL", "https://api.example.com/broker/v1/forward?target=p1&sig=Q1w2E3r4", "Q1w2E3r4", true},
    {"broker URL path only", "http://127.0.0.1:8080/broker/v1/forward", "/broker/v1/", true},
    {"password in a URL", "https://alice:S3cretPw@api.example.com/v1/me", "S3cretPw", true},
    {"key in a query", "https://api.example.com/v1/me?api_key=kq81Zt", "kq81Zt", true},
};

// Where texts travel in a report: messages, exception values and fingerprints (text), tags and
// breadcrumb data (attributes under neutral keys), log records, and URLs inside any of them.
const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> carriers = {
    {"message", [](const std::string& s) { return SecretRedactor::scrubText("Refresh failed: " + s + "."); }},
    {"quoted", [](const std::string& s) { return SecretRedactor::scrubText("{\"detail\":\"" + s + "\"}"); }},
    {"in parentheses", [](const std::string& s) { return SecretRedactor::scrubText("(" + s + ")"); }},
    {"query value", [](const std::string& s) { return SecretRedactor::scrubText("GET /x?k=" + s + "&n=1"); }},
    {"URL path", [](const std::string& s) { return SecretRedactor::scrubText("https://h/p/" + s + " failed"); }},
    {"URL query",
     [](std::string s) {
         // As a URL carries it: with its blanks encoded.
         for (std::size_t at = s.find(' '); at != std::string::npos; at = s.find(' ')) {
             s.replace(at, 1, "%20");
         }
         return SecretRedactor::scrubText("see https://h/p?q=" + s);
     }},
    {"between lines", [](const std::string& s) { return SecretRedactor::scrubText("a\n" + s + "\nb"); }},
    {"header",
     [](const std::string& s) {
         return SecretRedactor::scrubText("Authorization: " + (s.starts_with("Bearer ") ? s : "Bearer " + s));
     }},
    {"tag", [](const std::string& s) { return SecretRedactor::scrubAttribute("detail", "got " + s + " back"); }},
    {"url tag", [](const std::string& s) { return SecretRedactor::scrubAttribute("url", "https://h/x " + s); }},
    {"log record",
     [](const std::string& s) {
         const SecretRedactor::ScrubbedLog log =
             SecretRedactor::scrubbedLog("sync: " + s, {{"reason", "got " + s}, {"user.email", s}});
         std::string all = log.body;
         for (const auto& [key, value] : log.attributes) {
             all += "\n" + key + "=" + value;
         }
         return all;
     }},
};

TEST(SecretRedactorCanary, NoPlantedSecretSurvivesAnyCarrier) {
    for (const Canary& canary : canaries) {
        for (const auto& [carrier, scrub] : carriers) {
            // A URL inside another URL's path is that URL's path: its "@" stays (see sanitizeURL).
            if (canary.isURL && std::string_view(carrier) == "URL path") {
                continue;
            }
            const std::string out = scrub(canary.planted);
            EXPECT_EQ(out.find(canary.secret), std::string::npos)
                << canary.name << " survived in a " << carrier << ": " << out;
            // The rest of the text is still there: the secret went, not the whole report.
            EXPECT_NE(out, SecretRedactor::placeholder) << canary.name << " in a " << carrier;
        }
    }
}

// Short secrets that no text rule can recognise are safe only under the keys that name them.
TEST(SecretRedactorCanary, ShortSecretsGoUnderTheKeysThatNameThem) {
    for (const char* key : {"vaultPassword", "password", "X-Api-Key", "authorization", "refresh_token", "cek"}) {
        EXPECT_EQ(SecretRedactor::scrubAttribute(key, "Tr0ub4dor&3"), SecretRedactor::placeholder) << key;
    }
    const SecretRedactor::ScrubbedLog log = SecretRedactor::scrubbedLog("saved", {{"vault_password", "Tr0ub4dor&3"}});
    EXPECT_EQ(log.attributes.at("vault_password"), SecretRedactor::placeholder);
}

}  // namespace
}  // namespace outlayer
