// Vault texts cross between this codec and jwcrypto, an independent JWE implementation, both ways.
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/vault/Vault.h"
#include "VaultTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace outlayer {
namespace {

// Precomposed letters, as most keyboards type them; the NFD spelling must open the same vaults.
const std::string passwordNFC = "Gr\xC3\xBC\xC3\x9F" "e, J\xC3\xBCrgen! \xE2\x98\x95";
const std::string passwordNFD = "Gru\xCC\x88\xC3\x9F" "e, Ju\xCC\x88rgen! \xE2\x98\x95";

// Debian's python, where python3-jwcrypto lives (scripts/install-deps installs both).
test::CommandResult jwcrypto(const std::vector<std::string>& arguments, const std::string& input) {
    std::vector<std::string> argv = {"/usr/bin/python3", test::fixturePath("vault/jwcrypto_peer.py").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::runProgram(argv, input, {"VAULT_PASSWORD=" + passwordNFC});
}

test::CommandResult probe(const std::vector<std::string>& arguments, const std::string& input,
                          const std::string& password) {
    std::vector<std::string> argv = {test::probePath("vault_probe").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::runProgram(argv, input, {"PROBE_PASSWORD=" + password});
}

class VaultInterop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3")) << "run scripts/install-deps";
        fixture_ = test::readFixture("vault/document.json");
        ASSERT_FALSE(fixture_.empty());
    }
    std::string fixture_;
};

TEST_F(VaultInterop, AVaultSealedByJwcryptoOpensHere) {
    const test::CommandResult sealed = jwcrypto({"seal", "600000"}, fixture_);
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    const test::CommandResult opened = probe({"decrypt", "--password-env", "PROBE_PASSWORD"}, sealed.out, passwordNFD);
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.out, fixture_);

    const Vault::Decrypted vault = Vault::decrypt(sealed.out, passwordNFC);
    EXPECT_EQ(vault.document.json.serialized(), parseJSON(fixture_).serialized());
    EXPECT_EQ(vault.params.p2c, 600000);
    EXPECT_EQ(vault.params.p2s.size(), 16u);

    const test::CommandResult refused = probe({"decrypt", "--password-env", "PROBE_PASSWORD"}, sealed.out, "Grusse");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "wrongPassword\n");
    EXPECT_TRUE(refused.out.empty());
}

TEST_F(VaultInterop, AVaultSealedHereOpensInJwcryptoWithItsMemberOrder) {
    test::TemporaryDirectory folder;
    const std::filesystem::path passwordFile = folder.path() / "password";
    test::writeFile(passwordFile, passwordNFD);
    const std::string p2s = "2WCTcJZ1Rvd_CJuJripQ1w";

    // Raw bytes through the probe come back byte for byte.
    const test::CommandResult sealed = probe(
        {"encrypt", "--p2c", "600000", "--p2s", p2s, "--password-file", passwordFile.string()}, fixture_, "");
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    const test::CommandResult opened = jwcrypto({"open"}, sealed.out);
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.out, fixture_);

    // A document changed here and sealed again reads the same, member for member, over there.
    VaultDocument document{parseJSON(fixture_)};
    document.setAPIKey("sk-ant-rotated", "anthropic", "");
    const JWECompact::Params params{JWECompact::base64URLDecode(p2s), 600000};
    const std::string resealed = Vault::encrypt(document, passwordNFC, params);
    const test::CommandResult rewritten = jwcrypto({"rewrite"}, resealed);
    ASSERT_EQ(rewritten.exitCode, 0) << rewritten.err;
    EXPECT_EQ(rewritten.out, document.json.serialized());
}

TEST(VaultProbe, ExitsWithTwoOnWrongUsageAndOneWhenTheVaultDoesNotOpen) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"decrypt"}, {"open", "--password-env", "PROBE_PASSWORD"},
             {"encrypt", "--password-env", "PROBE_PASSWORD"},
             {"encrypt", "--p2c", "6e5", "--p2s", "AAAA", "--password-env", "PROBE_PASSWORD"},
             {"decrypt", "--password-env"}}) {
        EXPECT_EQ(probe(arguments, "", "pw").exitCode, 2);
    }
    EXPECT_EQ(probe({"decrypt", "--password-env", "PROBE_PASSWORD_UNSET"}, "", "pw").exitCode, 2);
    const test::CommandResult malformed = probe({"decrypt", "--password-env", "PROBE_PASSWORD"}, "a.b.c", "pw");
    EXPECT_EQ(malformed.exitCode, 1);
    EXPECT_EQ(malformed.err, "malformedBlob\n");
}

}  // namespace
}  // namespace outlayer
