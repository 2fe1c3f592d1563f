#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/vault/Vault.h"
#include "VaultTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

constexpr std::string_view vaultPassword = "vault password";

std::string sealedPlaintext(std::string_view plaintext) {
    return JWECompact::encrypt(asBytes(plaintext), vaultPassword, test::quickParams());
}

Vault::Decrypted openQuickly(std::string_view text, std::string_view withPassword = vaultPassword) {
    return Vault::detail::decryptWithin(text, withPassword, test::quickIterations, JWECompact::maximumIterations);
}

TEST(Vault, APlaintextThatIsNotJSONFailsAfterTheCodecsChecks) {
    for (const std::string_view plaintext : {"", "{} x", "entries"}) {
        const std::string text = sealedPlaintext(plaintext);
        EXPECT_EQ(test::vaultErrorOf([&] { openQuickly(text); }), VaultError::Kind::invalidPlaintextJSON)
            << plaintext;
        if (plaintext == "entries") {
            EXPECT_EQ(test::vaultErrorOf([&] { openQuickly(text, "not the password"); }),
                      VaultError::Kind::wrongPassword);
        }
    }
}

// The real floor holds for every vault opened outside the tests.
TEST(Vault, OpensOnlyAtTheAcceptedIterationCounts) {
    EXPECT_EQ(test::vaultErrorOf([&] { Vault::decrypt(sealedPlaintext("{}"), vaultPassword); }),
              VaultError::Kind::iterationFloor);
}

TEST(Vault, AnyJSONValueOpensAndFindsNothing) {
    for (const std::string_view plaintext : {"[]", "null"}) {
        Vault::Decrypted opened = openQuickly(sealedPlaintext(plaintext));
        EXPECT_EQ(opened.document.json, parseJSON(plaintext));
        EXPECT_EQ(opened.params, test::quickParams());
        EXPECT_EQ(opened.document.entryFor("openai", ""), std::nullopt);
        opened.document.setAPIKey("k", "openai", "");
        EXPECT_EQ(opened.document.json, parseJSON(plaintext));
    }
}

// A rotated secret written back and sealed again: everything else in the document survives, in its
// order, under the vault's own parameters.
TEST(Vault, ResealingAfterASecretChangeKeepsEveryOtherMemberInItsPlace) {
    const std::string fixture = test::readFixture("vault/document.json");
    const Vault::Decrypted opened = openQuickly(sealedPlaintext(fixture));
    EXPECT_EQ(opened.document.json.serialized(), parseJSON(fixture).serialized());

    VaultDocument changed = opened.document;
    changed.setAPIKey("ghr_refresh_0002", "github", "acme-org");
    const std::string resealed = Vault::encrypt(changed, vaultPassword, opened.params);
    const Vault::Decrypted reopened = openQuickly(resealed);

    EXPECT_EQ(reopened.params, opened.params);
    EXPECT_EQ(reopened.document, changed);
    std::string expected = parseJSON(fixture).serialized();
    const std::string before = R"("api_key":"ghr_refresh_0001")";
    expected.replace(expected.find(before), before.size(), R"("api_key":"ghr_refresh_0002")");
    EXPECT_EQ(reopened.document.json.serialized(), expected);
    EXPECT_EQ(reopened.document.entryFor("github", "acme-org")->apiKey, "ghr_refresh_0002");
    EXPECT_EQ(reopened.document.entryFor("openai", "")->apiKey, "sk-proj-aaaa1111");
}

}  // namespace
}  // namespace outlayer
