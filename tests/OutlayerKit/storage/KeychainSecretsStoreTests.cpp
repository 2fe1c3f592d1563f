#include "OutlayerKit/storage/KeychainSecretsStore.h"

#include "OutlayerKit/core/FileDescriptor.h"
#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/storage/SecretRead.h"
#include "support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <sstream>

namespace outlayer {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::int32_t kLocked = KeychainError::interactionNotAllowed;

// The tests that use the session's keyring need the throwaway one of scripts/test: never the
// user's own. They take turns on it: gnome-keyring can fail a client whose session it negotiates
// while other clients are being set up, and test programs run side by side.
class KeyringTurn {
public:
    KeyringTurn() {
        const char* path = std::getenv("OUTLAYER_TEST_KEYRING_LOCK");
        if (path == nullptr || *path == '\0') {
            return;
        }
        lock_ = FileDescriptor(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (lock_.get() >= 0) {
            while (::flock(lock_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

private:
    // Closing it ends the turn.
    FileDescriptor lock_;
};

bool testKeyringPresent() {
    const char* marker = std::getenv("OUTLAYER_TEST_KEYRING");
    return marker != nullptr && std::string_view(marker) == "1";
}

#define REQUIRE_TEST_KEYRING()                                                                            \
    if (!testKeyringPresent()) {                                                                          \
        GTEST_SKIP() << "needs the throwaway keyring: run under scripts/test or scripts/with-test-keyring"; \
    }                                                                                                     \
    const KeyringTurn keyringTurn

// A service name of this test alone, so that test programs running side by side never meet.
std::string uniqueService() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("ol.outlayer.test.") + info->name() + "." + std::to_string(::getpid());
}

std::int32_t statusOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const KeychainError& error) {
        return error.status();
    }
    return 0;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The probe's lines for operations run in a fresh keyring session of their own.
test::CommandResult inOwnKeyringSession(const std::vector<std::string>& probeArguments) {
    std::vector<std::string> argv = {std::string(OUTLAYER_PROJECT_SOURCE_DIR) + "/scripts/with-test-keyring",
                                     test::probePath("secrets_probe").string()};
    argv.insert(argv.end(), probeArguments.begin(), probeArguments.end());
    return test::runProgram(argv);
}

// Stores raw bytes the way another program would, beside the store.
void storeOutOfBand(const std::string& service, const std::string& account, const std::string& bytes) {
    const auto tool = test::findProgram("secret-tool");
    ASSERT_FALSE(tool.empty()) << "secret-tool is missing (scripts/install-deps)";
    const auto result = test::runProgram({tool.string(), "store", "--label=written elsewhere", "xdg:schema",
                                          "ol.outlayer.Secret", "service", service, "account", account},
                                         bytes);
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

std::string lookUpOutOfBand(const std::string& service, const std::string& account) {
    return test::runProgram(
               {test::findProgram("secret-tool").string(), "lookup", "service", service, "account", account})
        .out;
}

// How many items of the keyring carry the service and account.
std::size_t itemCount(const std::string& service, const std::string& account) {
    const auto result =
        test::runProgram({test::findProgram("secret-tool").string(), "search", "--all", "service", service, "account", account});
    std::size_t count = 0;
    for (const std::string& line : lines(result.out + result.err)) {
        count += line.starts_with("[/");
    }
    return count;
}

TEST(KeychainSecretsStore, WritesUpdatesReadsAndDeletesOneItemPerAccount) {
    REQUIRE_TEST_KEYRING();
    const std::string service = uniqueService();
    KeychainSecretsStore store(service);
    EXPECT_EQ(store.service(), service);
    EXPECT_EQ(store.read(SecretItem::apiKey), std::nullopt);

    store.write(SecretItem::apiKey, "ol_live_first");
    EXPECT_EQ(store.read(SecretItem::apiKey), "ol_live_first");
    store.write(SecretItem::apiKey, "ol_live_second \xe2\x82\xac");
    EXPECT_EQ(store.read(SecretItem::apiKey), "ol_live_second \xe2\x82\xac");
    EXPECT_EQ(itemCount(service, "api-key"), 1u);
    EXPECT_EQ(lookUpOutOfBand(service, "api-key"), "ol_live_second \xe2\x82\xac");

    store.remove(SecretItem::apiKey);
    EXPECT_EQ(store.read(SecretItem::apiKey), std::nullopt);
    EXPECT_EQ(itemCount(service, "api-key"), 0u);
    store.remove(SecretItem::apiKey);
    store.remove(SecretItem::vaultPassword);
}

TEST(KeychainSecretsStore, EmptySecretReadsBackAsEmptyText) {
    REQUIRE_TEST_KEYRING();
    KeychainSecretsStore store(uniqueService());
    store.write(SecretItem::vaultPassword, "");
    EXPECT_EQ(store.read(SecretItem::vaultPassword), std::string());
    store.write(SecretItem::vaultPassword, std::string(4096, 'p'));
    EXPECT_EQ(store.read(SecretItem::vaultPassword), std::string(4096, 'p'));
    store.remove(SecretItem::vaultPassword);
}

TEST(KeychainSecretsStore, ItemsAndServicesStayApart) {
    REQUIRE_TEST_KEYRING();
    KeychainSecretsStore store(uniqueService());
    KeychainSecretsStore other(uniqueService() + ".dev");
    store.write(SecretItem::apiKey, "key");
    store.write(SecretItem::vaultPassword, "password");
    EXPECT_EQ(other.read(SecretItem::apiKey), std::nullopt);
    other.write(SecretItem::apiKey, "other key");

    store.remove(SecretItem::vaultPassword);
    EXPECT_EQ(store.read(SecretItem::vaultPassword), std::nullopt);
    EXPECT_EQ(store.read(SecretItem::apiKey), "key");
    EXPECT_EQ(other.read(SecretItem::apiKey), "other key");
    other.remove(SecretItem::apiKey);
    EXPECT_EQ(store.read(SecretItem::apiKey), "key");
    store.remove(SecretItem::apiKey);
}

TEST(KeychainSecretsStore, BytesThatAreNotUTF8FailToDecodeAndStayStored) {
    REQUIRE_TEST_KEYRING();
    const std::string service = uniqueService();
    const std::string bytes("\xff\xfe\x00z", 4);
    storeOutOfBand(service, "api-key", bytes);
    KeychainSecretsStore store(service);
    EXPECT_EQ(statusOf([&] { store.read(SecretItem::apiKey); }), KeychainError::decode);
    EXPECT_EQ(lookUpOutOfBand(service, "api-key"), bytes);

    // Writing over it repairs it.
    store.write(SecretItem::apiKey, "fixed");
    EXPECT_EQ(store.read(SecretItem::apiKey), "fixed");
    store.remove(SecretItem::apiKey);
}

TEST(KeychainSecretsStore, LockedCollectionRefusesEveryOperationWithoutAPrompt) {
    const auto result = inOwnKeyringSession({"svc", "write:api-key:abc", "lock", "read:api-key", "write:api-key:x",
                                             "write:vault-password:y", "delete:api-key", "read:vault-password"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string locked = "status " + std::to_string(kLocked);
    EXPECT_THAT(lines(result.out), ElementsAre("ok", "ok", locked, locked, locked, locked, "absent")) << result.err;
}

TEST(KeychainSecretsStore, NoSecretServiceFailsWithTheServiceStatus) {
    const std::string failed = "status " + std::to_string(KeychainError::secretServiceFailure);
    const std::vector<std::string> operations = {"svc", "read:api-key", "write:api-key:x", "delete:api-key"};
    const std::vector<std::string> expected(3, failed);

    test::TemporaryDirectory dir;
    std::vector<std::string> noBus = {"/usr/bin/env", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir.path() / "none").string(),
                                      test::probePath("secrets_probe").string()};
    noBus.insert(noBus.end(), operations.begin(), operations.end());
    const auto withoutBus = test::runProgram(noBus);
    ASSERT_EQ(withoutBus.exitCode, 0) << withoutBus.err;
    EXPECT_THAT(lines(withoutBus.out), ElementsAreArray(expected));

    const auto runner = test::findProgram("dbus-run-session");
    ASSERT_FALSE(runner.empty()) << "dbus-run-session is missing (scripts/install-deps)";
    std::vector<std::string> emptyBus = {runner.string(),
                                         "--config-file=" + test::fixturePath("storage/session-bus-without-services.conf").string(),
                                         "--", test::probePath("secrets_probe").string()};
    emptyBus.insert(emptyBus.end(), operations.begin(), operations.end());
    const auto withoutService = test::runProgram(emptyBus);
    ASSERT_EQ(withoutService.exitCode, 0) << withoutService.err;
    EXPECT_THAT(lines(withoutService.out), ElementsAreArray(expected));
}

TEST(KeychainSecretsStore, ServiceThatStopsAnsweringFailsAfterTheTimeout) {
    const std::string failed = "status " + std::to_string(KeychainError::secretServiceFailure);
    const auto result =
        inOwnKeyringSession({"svc", "write:api-key:a", "freeze", "timeout:300", "read:api-key", "write:api-key:b",
                             "delete:api-key", "thaw", "timeout:5000", "read:vault-password"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(lines(result.out), ElementsAre("ok", "ok", "ok", failed, failed, failed, "ok", "ok", "absent"));
}

TEST(KeychainSecretsStore, PresenceIsLearntWithoutTheSecretAndLockedItemsRefuseIt) {
    const auto result = inOwnKeyringSession({"svc", "has:api-key", "write:api-key:abc", "has:api-key",
                                             "has:vault-password", "lock", "has:api-key"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(lines(result.out), ElementsAre("absent", "ok", "present", "absent", "ok",
                                               "status " + std::to_string(kLocked)))
        << result.err;
}

TEST(KeychainSecretsStore, EveryOperationOfTheProcessSharesOneSessionThatIsOpenedAgainWhenItEnds) {
    const auto result = inOwnKeyringSession({"svc", "write:api-key:abc", "read:api-key", "has:api-key",
                                             "write:vault-password:pw", "delete:vault-password", "sessions",
                                             "endsessions", "sessions", "read:api-key", "sessions"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(lines(result.out), ElementsAre("ok", "value 616263", "present", "ok", "ok", "sessions 1", "ok",
                                               "sessions 0", "value 616263", "sessions 1"))
        << result.err;
}

TEST(KeychainError, StatusDecidesEqualityAndInteractionNotAllowed) {
    EXPECT_EQ(KeychainError(-25308), KeychainError(-25308));
    EXPECT_FALSE(KeychainError(-25308) == KeychainError(-25300));
    EXPECT_TRUE(KeychainError(-25308).isInteractionNotAllowed());
    EXPECT_FALSE(KeychainError(KeychainError::secretServiceFailure).isInteractionNotAllowed());
    EXPECT_EQ(std::string(KeychainError(-26275).what()), "keyring error -26275");
}

TEST(KeychainFailureKind, OnlyInteractionNotAllowedOnALockedScreenIsTheLockedScreen) {
    struct Case {
        std::exception_ptr error;
        bool screenIsLocked;
        KeychainFailureKind kind;
    };
    const auto keychain = [](std::int32_t status) { return std::make_exception_ptr(KeychainError(status)); };
    const std::vector<Case> cases = {
        {keychain(-25308), true, KeychainFailureKind::lockedScreen},
        {keychain(-25308), false, KeychainFailureKind::unexpected},
        {keychain(-25300), true, KeychainFailureKind::unexpected},
        {keychain(KeychainError::secretServiceFailure), true, KeychainFailureKind::unexpected},
        {std::make_exception_ptr(std::runtime_error("other")), true, KeychainFailureKind::unexpected},
        {std::make_exception_ptr(42), true, KeychainFailureKind::unexpected},
        {nullptr, true, KeychainFailureKind::unexpected},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeychainFailureKind::classify(c.error, c.screenIsLocked), c.kind);
    }
    EXPECT_EQ(KeychainFailureKind::classify(KeychainError(-25308), true), KeychainFailureKind::lockedScreen);
    EXPECT_EQ(KeychainFailureKind::classify(std::logic_error("x"), true), KeychainFailureKind::unexpected);
    EXPECT_EQ(KeychainFailureKind(KeychainFailureKind::lockedScreen).logLabel(), "locked-screen");
    EXPECT_EQ(KeychainFailureKind(KeychainFailureKind::unexpected).logLabel(), "unexpected");
}

TEST(SecretItem, AccountNames) {
    EXPECT_EQ(SecretItem(SecretItem::apiKey).accountName(), "api-key");
    EXPECT_EQ(SecretItem(SecretItem::vaultPassword).accountName(), "vault-password");
}

TEST(SecretRead, CarriesTheTextOrTheErrorOfItsCase) {
    const SecretRead present = SecretRead::present("k");
    EXPECT_EQ(present.kind(), SecretRead::Kind::present);
    EXPECT_EQ(present.text(), "k");
    const SecretRead failed = SecretRead::failed(std::make_exception_ptr(KeychainError(-25308)));
    EXPECT_EQ(failed.kind(), SecretRead::Kind::failed);
    EXPECT_EQ(failed.text(), "");
    EXPECT_EQ(KeychainFailureKind::classify(failed.error(), true), KeychainFailureKind::lockedScreen);
    EXPECT_EQ(SecretRead::absent().kind(), SecretRead::Kind::absent);
    EXPECT_EQ(SecretRead::absent().error(), nullptr);
}

TEST(SecretRead, PrintsItsCaseButNeverTheSecret) {
    EXPECT_EQ(::testing::PrintToString(SecretRead::present("sk-live-123")), "SecretRead::present(***)");
    EXPECT_EQ(::testing::PrintToString(SecretRead::absent()), "SecretRead::absent");
    EXPECT_EQ(::testing::PrintToString(SecretRead::failed(std::make_exception_ptr(KeychainError(-25308)))),
              "SecretRead::failed");
}

}  // namespace
}  // namespace outlayer
