#include "OutlayerUI/status/ErrorText.h"

#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/URLError.h"
#include "OutlayerKit/refresh/RefreshFatalError.h"
#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/vault/VaultError.h"
#include "OutlayerKit/wire/DecodingError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace outlayer {
namespace {

constexpr const char* generic = "Something went wrong. Try again.";
constexpr const char* talking = "Something went wrong talking to Outlayer. Try again shortly.";
constexpr const char* secure = "Couldn't connect securely to Outlayer — check the base URL in Settings.";
constexpr const char* secureSettings = "Couldn't connect securely to Outlayer — check the base URL.";
constexpr const char* vaultPassword = "Vault password no longer valid — update it in Settings.";
constexpr const char* vaultUnreadable = "The vault could not be read. Try updating your vault password in Settings.";
constexpr const char* vaultDamaged = "That password didn't open the vault, and the vault itself may be damaged.";

struct Row {
    std::string name;
    std::exception_ptr error;
    std::string message;          // ErrorText::message
    std::string settingsMessage;  // ErrorText::settingsMessage
};

template <typename E>
std::exception_ptr error(E e) {
    return std::make_exception_ptr(std::move(e));
}

// Every error type of the core and every case that has a sentence of its own.
std::vector<Row> errorTable() {
    std::vector<Row> rows = {
        {"invalidKey", error(APIError::invalidKey("Invalid or expired API key.")), "Invalid or expired API key.",
         "Invalid or expired API key."},
        {"status 500", error(APIError::status("GET", "/summary", 500)), talking, talking},
        {"status 404", error(APIError::status("POST", "/fetch-runs", 404)), talking, talking},
        {"network unreachable", error(APIError::network("You're offline.", NetworkFailureKind::unreachable)),
         "You're offline.", "You're offline."},
        {"network security", error(APIError::network("TLS failed", NetworkFailureKind::security)), secure,
         secureSettings},
        {"network configuration", error(APIError::network("bad proxy", NetworkFailureKind::configuration)), secure,
         secureSettings},
        {"network unattributable", error(APIError::network("captive portal", NetworkFailureKind::unattributable)),
         "Couldn't reach Outlayer — something else answered. Try again shortly.",
         "Couldn't reach Outlayer — something else answered. Try again shortly."},
        {"vaultRevisionConflict", error(APIError::vaultRevisionConflict()),
         "Your vault changed on another device. Try again.", "Your vault changed on another device. Try again."},
        {"vault wrongPassword", error(VaultError(VaultError::Kind::wrongPassword)), vaultPassword,
         "Invalid vault password."},
        {"keyring -34018", error(KeychainError(-34018)),
         "Keyring refused access — allow Outlayer to use your keyring, then try again.",
         "Keyring refused access — allow Outlayer to use your keyring, then try again."},
        {"keyring -25300", error(KeychainError(-25300)), "Couldn't access the keyring (error -25300).",
         "Couldn't access the keyring (error -25300)."},
        {"keyring -25308", error(KeychainError(-25308)), "Couldn't access the keyring (error -25308).",
         "Couldn't access the keyring (error -25308)."},
        {"keyring positive status", error(KeychainError(12)), "Couldn't access the keyring (error 12).",
         "Couldn't access the keyring (error 12)."},
        {"refresh vaultDecryptFailed",
         error(RefreshFatalError::vaultDecryptFailed(
             FailureCause<VaultError>::domain(VaultError(VaultError::Kind::invalidPlaintextJSON)))),
         vaultPassword, vaultPassword},
        {"refresh apiError, invalid key",
         error(RefreshFatalError::apiError(FailureCause<APIError>::domain(APIError::invalidKey("Invalid key.")),
                                           RefreshStep::createRun)),
         talking, talking},
        {"refresh apiError, insecure",
         error(RefreshFatalError::apiError(
             FailureCause<APIError>::domain(APIError::network("TLS", NetworkFailureKind::security)),
             RefreshStep::vault)),
         talking, talking},
        {"refresh noVault", error(RefreshFatalError::noVault()), "No vault found — create it in the web app first.",
         "No vault found — create it in the web app first."},
        {"refresh alreadyRunning", error(RefreshFatalError::alreadyRunning()), "A refresh is already running.",
         "A refresh is already running."},
        {"refresh deadlineExceeded", error(RefreshFatalError::deadlineExceeded()),
         "Refresh took too long and was stopped. Some services may not be up to date — try again.",
         "Refresh took too long and was stopped. Some services may not be up to date — try again."},
        {"URL error", error(URLError(URLError::Code::timedOut)), generic, generic},
        {"cancellation", error(CancellationError()), generic, generic},
        {"decoding", error(DecodingError(DecodingError::Kind::keyNotFound, {}, "missing")), generic, generic},
        {"JSON parse", error(JSONParseError("unexpected end")), generic, generic},
        {"runtime error", error(std::runtime_error("boom")), generic, generic},
        {"not an exception", std::make_exception_ptr(42), generic, generic},
        {"no error", nullptr, generic, generic},
    };
    // Every other vault failure has the same two sentences.
    for (const VaultError::Kind kind :
         {VaultError::Kind::malformedBlob, VaultError::Kind::invalidBase64URL, VaultError::Kind::malformedHeader,
          VaultError::Kind::unsupportedAlgorithm, VaultError::Kind::iterationFloor, VaultError::Kind::missingP2S,
          VaultError::Kind::invalidSegmentLength, VaultError::Kind::invalidPlaintextJSON}) {
        rows.push_back({"vault " + std::string(VaultError::name(kind)), error(VaultError(kind)), vaultUnreadable,
                        vaultDamaged});
    }
    return rows;
}

TEST(ErrorText, EveryErrorTypeAndCaseHasItsSentence) {
    for (const Row& row : errorTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ErrorText::message(row.error), row.message);
        EXPECT_EQ(ErrorText::settingsMessage(row.error), row.settingsMessage);
        if (!row.error) {
            continue;
        }
        try {
            std::rethrow_exception(row.error);
        } catch (const std::exception& caught) {
            EXPECT_EQ(ErrorText::message(caught), row.message) << "the caught object reads the same";
            EXPECT_EQ(ErrorText::settingsMessage(caught), row.settingsMessage);
        } catch (...) {
        }
    }
}

}  // namespace
}  // namespace outlayer
