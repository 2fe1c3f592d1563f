/*
 * Table-driven GoogleTest checks of how a secret read and the screen-lock flag become a
 * ConfigState, a SecretPresence and a popover root. They also check how CredentialGate combines a
 * base-URL check with the API-key read. Helpers build failed reads either from a KeychainError
 * status or from an unrelated exception. Each table row carries its own expected result, and
 * SCOPED_TRACE names the row when an expectation fails. ConfigPrinters.h supplies the readable
 * labels those failures print.
 */
#include "ConfigPrinters.h"

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerUI/config/ConfigStateResolver.h"
#include "OutlayerUI/config/CredentialGate.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace outlayer {
namespace {

using ConfigStateResolver::PopoverRoot;

constexpr KeychainFailureKind lockedScreen = KeychainFailureKind::lockedScreen;
constexpr KeychainFailureKind unexpected = KeychainFailureKind::unexpected;

// Wraps the status in a KeychainError so the read fails with a keychain error. The tables use
// -25308 as the one status that becomes lockedScreen, and only with the lock flag set. They use
// -25300 as an ordinary other status, which stays unexpected.
SecretRead keychainFailure(std::int32_t status) {
    return SecretRead::failed(std::make_exception_ptr(KeychainError(status)));
}

// A failure whose exception is not a KeychainError; every table here expects it to map to the
// unexpected kind, even with the screen locked.
SecretRead otherFailure() { return SecretRead::failed(std::make_exception_ptr(std::runtime_error("bus gone"))); }

// One read, the screen-lock flag, and what the state and the presence make of it.
struct ReadCase {
    const char* name;
    SecretRead read;
    bool screenLocked;
    ConfigState state;
    SecretPresence presence;
};

// A present key gives ready even while locked, so the lock flag only changes the outcome for a
// failed read. Among failures, only status -25308 with the flag set gives lockedScreen. A failed
// read holding a null exception_ptr must also come out as unexpected rather than crash or count as
// present.
std::vector<ReadCase> readCases() {
    return {
        {"present", SecretRead::present("sk-1"), false, ConfigState::ready(), SecretPresence::set()},
        {"present while locked", SecretRead::present("sk-1"), true, ConfigState::ready(), SecretPresence::set()},
        {"absent", SecretRead::absent(), false, ConfigState::needsAPIKey(), SecretPresence::notSet()},
        {"interaction not allowed, locked", keychainFailure(-25308), true, ConfigState::keychainUnavailable(lockedScreen),
         SecretPresence::cannotCheck(lockedScreen)},
        {"interaction not allowed, unlocked", keychainFailure(-25308), false,
         ConfigState::keychainUnavailable(unexpected), SecretPresence::cannotCheck(unexpected)},
        {"another status, locked", keychainFailure(-25300), true, ConfigState::keychainUnavailable(unexpected),
         SecretPresence::cannotCheck(unexpected)},
        {"another error, locked", otherFailure(), true, ConfigState::keychainUnavailable(unexpected),
         SecretPresence::cannotCheck(unexpected)},
        {"failure without an error", SecretRead::failed(nullptr), true, ConfigState::keychainUnavailable(unexpected),
         SecretPresence::cannotCheck(unexpected)},
    };
}

TEST(ConfigState, ReadsBecomeStatesAndPresencesByTheKeyringFailureRule) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        // configState and fromRead are computed independently from the same read, so the third
        // check below catches any row where the two mappings disagree.
        EXPECT_EQ(ConfigStateResolver::configState(c.read, c.screenLocked), c.state);
        EXPECT_EQ(SecretPresence::fromRead(c.read, c.screenLocked), c.presence);
        EXPECT_EQ(c.state.apiKeyPresence(), c.presence) << "the state and the presence correspond one to one";
    }
}

// Pins the log codes, which distinguish the two keychain failure kinds, and shows that equality
// compares the carried kind, not just the case.
TEST(ConfigState, LogCodesAndEquality) {
    EXPECT_EQ(ConfigState::keychainUnavailable(lockedScreen).logCode(), "keychain-locked");
    EXPECT_EQ(ConfigState::keychainUnavailable(unexpected).logCode(), "keychain-unavailable");
    EXPECT_EQ(ConfigState::needsAPIKey().logCode(), "needs-api-key");
    EXPECT_EQ(ConfigState::ready().logCode(), "ready");

    EXPECT_NE(ConfigState::keychainUnavailable(lockedScreen), ConfigState::keychainUnavailable(unexpected));
    EXPECT_NE(ConfigState::needsAPIKey(), ConfigState::ready());
    EXPECT_NE(SecretPresence::cannotCheck(lockedScreen), SecretPresence::cannotCheck(unexpected));
    EXPECT_NE(SecretPresence::set(), SecretPresence::notSet());
}

// resolve takes the API-key read, the vault-password read and the lock flag. The state follows
// only the API key, so a locked vault-password read still leaves the state ready while that
// secret's own presence reports cannotCheck(lockedScreen).
TEST(ConfigStateResolver, OnlyTheAPIKeyDecidesTheStateAndEachSecretItsPresence) {
    const auto pass = ConfigStateResolver::resolve(SecretRead::present("sk-1"), keychainFailure(-25308), true);
    EXPECT_EQ(pass.configState, ConfigState::ready());
    EXPECT_EQ(pass.apiKeyPresence, SecretPresence::set());
    EXPECT_EQ(pass.vaultPasswordPresence, SecretPresence::cannotCheck(lockedScreen));

    const auto noKey = ConfigStateResolver::resolve(SecretRead::absent(), SecretRead::present("pw"), false);
    EXPECT_EQ(noKey, (ConfigStateResolver::ConfigPass{ConfigState::needsAPIKey(), SecretPresence::notSet(),
                                                      SecretPresence::set()}));

    // An unreadable API key makes the state keychainUnavailable(unexpected) even though the
    // vault-password read succeeded and simply found nothing.
    const auto unreadable = ConfigStateResolver::resolve(otherFailure(), SecretRead::absent(), true);
    EXPECT_EQ(unreadable, (ConfigStateResolver::ConfigPass{ConfigState::keychainUnavailable(unexpected),
                                                           SecretPresence::cannotCheck(unexpected),
                                                           SecretPresence::notSet()}));
}

TEST(ConfigStateResolver, PopoverRootAndRefreshPermission) {
    struct Case {
        ConfigState state;
        bool hasData;
        PopoverRoot root;
    };
    // A locked keyring shows the keychain prompt only when there is no data; with data the service
    // list stays as root. needsAPIKey gives the setup prompt in both data rows.
    const Case cases[] = {
        {ConfigState::needsAPIKey(), false, PopoverRoot::setupPrompt()},
        {ConfigState::needsAPIKey(), true, PopoverRoot::setupPrompt()},
        {ConfigState::ready(), false, PopoverRoot::serviceList()},
        {ConfigState::ready(), true, PopoverRoot::serviceList()},
        {ConfigState::keychainUnavailable(lockedScreen), true, PopoverRoot::serviceList()},
        {ConfigState::keychainUnavailable(lockedScreen), false, PopoverRoot::keychainPrompt(lockedScreen)},
        {ConfigState::keychainUnavailable(unexpected), false, PopoverRoot::keychainPrompt(unexpected)},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE takes a string, so the state is rendered through the PrintTo overload with
        // the data flag appended.
        SCOPED_TRACE(::testing::PrintToString(c.state) + (c.hasData ? " with data" : " without data"));
        EXPECT_EQ(ConfigStateResolver::popoverRoot(c.state, c.hasData), c.root);
    }

    // Of these four checks, only ready with false permits a refresh; passing true blocks it even
    // when the state is ready.
    EXPECT_TRUE(ConfigStateResolver::canRefresh(ConfigState::ready(), false));
    EXPECT_FALSE(ConfigStateResolver::canRefresh(ConfigState::ready(), true));
    EXPECT_FALSE(ConfigStateResolver::canRefresh(ConfigState::needsAPIKey(), false));
    EXPECT_FALSE(ConfigStateResolver::canRefresh(ConfigState::keychainUnavailable(lockedScreen), false));
}

// A rejected base URL carries no configuration state (nullopt), while the keychain and missing-key
// cases map to the matching ConfigState. baseURLRejected values compare by their reason text.
TEST(ClientUnavailable, ARejectedBaseURLLeavesTheConfigurationStateAlone) {
    EXPECT_EQ(ClientUnavailable::keychainUnavailable(lockedScreen).configState(), ConfigState::keychainUnavailable(lockedScreen));
    EXPECT_EQ(ClientUnavailable::needsAPIKey().configState(), ConfigState::needsAPIKey());
    EXPECT_EQ(ClientUnavailable::baseURLRejected("Use https.").configState(), std::nullopt);

    EXPECT_EQ(ClientUnavailable::baseURLRejected("a"), ClientUnavailable::baseURLRejected("a"));
    EXPECT_NE(ClientUnavailable::baseURLRejected("a"), ClientUnavailable::baseURLRejected("b"));
    EXPECT_NE(ClientUnavailable::keychainUnavailable(lockedScreen), ClientUnavailable::keychainUnavailable(unexpected));
}

// A refused base URL wins over every key read, including a present key or a locked keyring. With
// an accepted URL, the outcome follows the same read rules as configState, and a present key
// yields Credentials pairing the URL string with the key.
TEST(CredentialGate, ARefusedBaseURLWinsThenTheKeyReadDecides) {
    // BaseURLCheck is built either from a URL string (accepted) or from a ClientUnavailable
    // (refused), so it holds the URL or the rejection.
    const CredentialGate::BaseURLCheck accepted = std::string("https://api.example.com/api/v1");
    const CredentialGate::BaseURLCheck refused = ClientUnavailable::baseURLRejected("Use https.");
    using Result = CredentialGate::Result;
    struct Case {
        const char* name;
        // A reference to one of the two locals above, which live until the end of this test and so
        // outlive the table.
        const CredentialGate::BaseURLCheck& check;
        SecretRead read;
        bool screenLocked;
        Result result;
    };
    const Case cases[] = {
        {"accepted, key present", accepted, SecretRead::present("sk-1"), false,
         Credentials{"https://api.example.com/api/v1", "sk-1"}},
        {"accepted, key absent", accepted, SecretRead::absent(), false, ClientUnavailable::needsAPIKey()},
        {"accepted, locked keyring", accepted, keychainFailure(-25308), true,
         ClientUnavailable::keychainUnavailable(lockedScreen)},
        {"accepted, other failure", accepted, otherFailure(), true, ClientUnavailable::keychainUnavailable(unexpected)},
        {"refused, key absent", refused, SecretRead::absent(), false, ClientUnavailable::baseURLRejected("Use https.")},
        {"refused, key present", refused, SecretRead::present("sk-1"), false,
         ClientUnavailable::baseURLRejected("Use https.")},
        {"refused, locked keyring", refused, keychainFailure(-25308), true,
         ClientUnavailable::baseURLRejected("Use https.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CredentialGate::evaluate(c.check, c.read, c.screenLocked), c.result);
    }
}

// The printed Credentials must contain the URL but not the key text, so a failing comparison
// cannot leak the key into test output.
TEST(Credentials, PrintsTheKeyMasked) {
    const std::string printed = ::testing::PrintToString(Credentials{"https://api.example.com/api/v1", "sk-live-9"});
    EXPECT_EQ(printed.find("sk-live-9"), std::string::npos) << printed;
    EXPECT_NE(printed.find("https://api.example.com/api/v1"), std::string::npos) << printed;
}

}  // namespace
}  // namespace outlayer
