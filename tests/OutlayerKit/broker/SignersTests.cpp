#include "OutlayerKit/broker/Signers.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/text/Base64.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace outlayer {
namespace {

constexpr const char* credential = "sk-live-1234567890";

std::int64_t clockSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

BrokerHeaders signOnce(const JSONValue& plan, const std::string& key = credential) {
    return Signers::buildPlanSigner(plan, key, std::nullopt)(BrokerTarget{"h", "/", "GET", std::nullopt}, std::nullopt);
}

TEST(Signers, HeaderInjectionFromPlan) {
    const std::vector<std::pair<std::string, BrokerHeaders>> cases = {
        {R"({"auth_header":"Authorization","auth_scheme":"Bearer"})", {{"Authorization", "Bearer sk-live-1234567890"}}},
        {R"({"auth_header":"x-api-key","auth_scheme":""})", {{"x-api-key", "sk-live-1234567890"}}},
        {R"({"auth_header":"x-api-key"})", {{"x-api-key", "sk-live-1234567890"}}},
        {R"({"auth_header":"x-api-key","auth_scheme":7})", {{"x-api-key", "sk-live-1234567890"}}},
        {R"({"auth_scheme":"Token"})", {{"", "Token sk-live-1234567890"}}},
        {R"({"auth_header":["x"]})", {{"", "sk-live-1234567890"}}},
        {R"({"signed_auth":null,"auth_header":"A","auth_scheme":"B"})", {{"A", "B sk-live-1234567890"}}},
        {R"("not an object")", {{"", "sk-live-1234567890"}}},
    };
    for (const auto& [plan, expected] : cases) {
        EXPECT_EQ(signOnce(parseJSON(plan)), expected) << plan;
    }
}

TEST(Signers, UnknownOrMissingKindIsRefusedWithFixedText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"signed_auth":{}})", ""},
        {R"({"signed_auth":"qc_hmac_v1"})", ""},
        {R"({"signed_auth":42})", ""},
        {R"({"signed_auth":[{"kind":"qc_hmac_v1"}]})", ""},
        {R"({"signed_auth":{"kind":7}})", ""},
        {R"({"signed_auth":{"kind":"aws_sigv4"}})", "aws_sigv4"},
        {R"({"signed_auth":{"kind":"QC_HMAC_V1"}})", "QC_HMAC_V1"},
        {R"({"signed_auth":{"kind":"ovh_v1"}})", "ovh_v1 without server_now"},
        {R"({"signed_auth":{"kind":"ovh_v1","server_now":"1700000000"}})", "ovh_v1 without server_now"},
    };
    for (const auto& [plan, kind] : cases) {
        try {
            Signers::buildPlanSigner(parseJSON(plan), "secret:consumer", 1700000000);
            ADD_FAILURE() << plan;
        } catch (const Signers::UnsupportedSignerKind& error) {
            EXPECT_EQ(error.kind(), kind) << plan;
            EXPECT_EQ(error, Signers::UnsupportedSignerKind(kind));
            EXPECT_STREQ(error.what(), "unsupported request signing scheme");
        }
    }
}

TEST(Signers, OVHCredentialIsCheckedBeforeServerNow) {
    for (const std::string key : {"nocolon", ":consumer", "secret:", ""}) {
        EXPECT_THROW(Signers::buildPlanSigner(parseJSON(R"({"signed_auth":{"kind":"ovh_v1"}})"), key, 1),
                     Signers::MalformedOVHCredential)
            << key;
    }
    EXPECT_STREQ(Signers::MalformedOVHCredential().what(),
                 "ovh_v1 credential must be 'application_secret:consumer_key'");
    EXPECT_EQ(Signers::splitOVHCredential("secret:key:extra"), std::make_pair(std::string("secret"), std::string("key:extra")));
}

TEST(Signers, QuantConnectDefaultsAndFixedHeaders) {
    const BrokerHeaders headers = Signers::signQuantConnectHMACV1(parseJSON(R"({"kind":"qc_hmac_v1"})"), "tok", 1700000000);
    const std::string digest = Signers::sha256Hex("tok:1700000000");
    EXPECT_EQ(Signers::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(headers, (BrokerHeaders{{"Authorization", "Basic " + Base64::encode(":" + digest)},
                                      {"Timestamp", "1700000000"}}));

    // An empty scheme still leaves the space; both headers may be renamed.
    const BrokerHeaders renamed = Signers::signQuantConnectHMACV1(
        parseJSON(R"({"authorization_header":"X-Auth","authorization_scheme":"","timestamp_header":"X-Time","user_id":"u"})"),
        "tok", 5);
    EXPECT_EQ(renamed.at("X-Auth"), " " + Base64::encode("u:" + Signers::sha256Hex("tok:5")));
    EXPECT_EQ(renamed.at("X-Time"), "5");

    // Computed once when the signer is made: every request carries the same values.
    const std::int64_t before = clockSeconds();
    const SignFunction sign = Signers::buildPlanSigner(parseJSON(R"({"signed_auth":{"kind":"qc_hmac_v1"}})"), "tok", 1);
    const std::int64_t after = clockSeconds();
    const BrokerHeaders first = sign(BrokerTarget{"a", "/", "GET", std::nullopt}, std::nullopt);
    const BrokerHeaders second = sign(BrokerTarget{"b", "/x", "POST", "q=1"}, "e30=");
    EXPECT_EQ(first, second);
    std::int64_t stamped = 0;
    std::istringstream(first.at("Timestamp")) >> stamped;
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
}

TEST(Signers, OVHHashesEachPartInOrder) {
    const JSONValue settings = parseJSON(R"({"kind":"ovh_v1","application_key":"AK"})");
    const BrokerTarget target{"eu.api.ovh.com", "/1.0/me/bill", "GET", std::nullopt};
    const BrokerHeaders headers = Signers::signOVHV1(settings, "AS:CK", target, std::nullopt, 1700000000);
    EXPECT_EQ(headers.at("X-Ovh-Application"), "AK");
    EXPECT_EQ(headers.at("X-Ovh-Consumer"), "CK");
    EXPECT_EQ(headers.at("X-Ovh-Timestamp"), "1700000000");
    EXPECT_EQ(headers.at("X-Ovh-Signature").substr(0, 3), "$1$");
    EXPECT_EQ(headers.size(), 4u);

    // No application key (or settings that are not an object) gives the empty header.
    EXPECT_EQ(Signers::signOVHV1(JSONValue("x"), "AS:CK", target, std::nullopt, 1).at("X-Ovh-Application"), "");

    // An empty query is left out of the URL; an empty body and no body hash the same.
    BrokerTarget withEmptyQuery = target;
    withEmptyQuery.query = "";
    EXPECT_EQ(Signers::signOVHV1(settings, "AS:CK", withEmptyQuery, std::nullopt, 1700000000), headers);
    EXPECT_EQ(Signers::signOVHV1(settings, "AS:CK", target, "", 1700000000), headers);
}

TEST(Signers, OVHRefusesBodiesThatAreNotStrictBase64) {
    const BrokerTarget target{"eu.api.ovh.com", "/1.0/me", "POST", std::nullopt};
    for (const std::string body : {"e30", "e30=\n", "e3 0=", "e-_=", "=e30", "e30==="}) {
        try {
            Signers::signOVHV1(JSONValue(), "AS:CK", target, body, 1);
            ADD_FAILURE() << body;
        } catch (const Signers::UndecodableBody& error) {
            EXPECT_STREQ(error.what(), "request body is not valid base64");
        }
    }
}

TEST(Signers, OVHStampsWithTheServiceClock) {
    const JSONValue plan = parseJSON(R"({"signed_auth":{"kind":"ovh_v1","server_now":1700000100.9}})");
    const SignFunction sign = Signers::buildPlanSigner(plan, "AS:CK", 1700000000);
    for (int i = 0; i < 2; ++i) {
        const std::int64_t before = clockSeconds();
        const BrokerHeaders headers = sign(BrokerTarget{"h", "/", "GET", std::nullopt}, std::nullopt);
        const std::int64_t after = clockSeconds();
        std::int64_t stamped = 0;
        std::istringstream(headers.at("X-Ovh-Timestamp")) >> stamped;
        EXPECT_GE(stamped, before + 100);
        EXPECT_LE(stamped, after + 100);
    }
    // Without a receipt time the offset is taken against the clock now.
    const std::int64_t now = clockSeconds();
    const JSONValue behind = JSONObject{{"signed_auth", JSONObject{{"kind", "ovh_v1"}, {"server_now", now - 3600}}}};
    std::int64_t stamped = 0;
    std::istringstream(Signers::buildPlanSigner(behind, "AS:CK", std::nullopt)(BrokerTarget{}, std::nullopt).at("X-Ovh-Timestamp")) >>
        stamped;
    EXPECT_NEAR(static_cast<double>(stamped), static_cast<double>(now - 3600), 2.0);
    // A body that does not decode fails the request, not the signer.
    EXPECT_THROW(sign(BrokerTarget{}, "%%%%"), Signers::UndecodableBody);
}

// Python's hashlib and base64 compute the same signatures from the same fixed inputs.
TEST(Signers, SignaturesMatchAnIndependentComputation) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    struct OVHCase {
        std::string credential;
        BrokerTarget target;
        std::optional<std::string> body;
        std::int64_t t;
    };
    const std::vector<OVHCase> ovhCases = {
        {"AS:CK", {"eu.api.ovh.com", "/1.0/me/bill", "GET", std::nullopt}, std::nullopt, 1700000000},
        {"secret:key:extra", {"ca.api.ovh.com:8443", "/1.0/a%20b", "post", "x=1&y=%C3%A9"}, "eyJhIjoxfQ==", 1},
        {"s\xC3\xA9:k", {"[::1]:9000", "/", "DELETE", ""}, "", 0},
        {"AS:CK", {"h", "/bin", "PUT", std::nullopt}, Base64::encode(std::string("\x00\xFF\x80+\n", 5)), 1999999999},
    };
    struct QCCase {
        std::string token;
        std::string user;
        std::int64_t t;
    };
    const std::vector<QCCase> qcCases = {
        {"tok", "", 1700000000},
        {"a:b:c", "12345", 0},
        {"\xC3\xA9t\xC3\xA9", "user@example.com", 1999999999},
    };

    std::string input;
    std::vector<BrokerHeaders> ours;
    for (const QCCase& c : qcCases) {
        input += JSONValue(JSONObject{{"kind", "qc"}, {"token", c.token}, {"user", c.user}, {"t", c.t}}).serialized() + "\n";
        ours.push_back(Signers::signQuantConnectHMACV1(JSONObject{{"user_id", c.user}}, c.token, c.t));
    }
    for (const OVHCase& c : ovhCases) {
        JSONObject line{{"kind", "ovh"},          {"credential", c.credential}, {"host", c.target.host},
                        {"path", c.target.path},  {"method", c.target.method},  {"t", c.t}};
        if (c.target.query) {
            line.set("query", *c.target.query);
        }
        if (c.body) {
            line.set("body", *c.body);
        }
        input += JSONValue(line).serialized() + "\n";
        ours.push_back(Signers::signOVHV1(JSONValue(), c.credential, c.target, c.body, c.t));
    }
    const std::string script = R"PY(
import base64, hashlib, json, sys
for line in sys.stdin:
    c = json.loads(line)
    t = str(c["t"])
    if c["kind"] == "qc":
        digest = hashlib.sha256((c["token"] + ":" + t).encode()).hexdigest()
        print("Basic " + base64.b64encode((c["user"] + ":" + digest).encode()).decode() + " " + t)
    else:
        secret, consumer = c["credential"].split(":", 1)
        url = "https://" + c["host"] + c["path"] + ("?" + c["query"] if c.get("query") else "")
        body = base64.b64decode(c["body"], validate=True) if "body" in c else b""
        data = "+".join([secret, consumer, c["method"], url]).encode() + b"+" + body + b"+" + t.encode()
        print("$1$" + hashlib.sha1(data).hexdigest() + " " + consumer + " " + t)
)PY";
    const test::CommandResult result = test::runProgram({python.string(), "-c", script}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string expected;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, expected));
        const BrokerHeaders& h = ours[i];
        const std::string actual = i < qcCases.size()
                                       ? h.at("Authorization") + " " + h.at("Timestamp")
                                       : h.at("X-Ovh-Signature") + " " + h.at("X-Ovh-Consumer") + " " + h.at("X-Ovh-Timestamp");
        EXPECT_EQ(actual, expected) << "case " << i;
    }
}

}  // namespace
}  // namespace outlayer
