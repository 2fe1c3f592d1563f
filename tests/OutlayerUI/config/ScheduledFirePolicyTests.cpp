/*
 * Checks ScheduledFirePolicy::decide, which turns an auto-refresh readiness, a catch-up flag and
 * the screen-lock flag into Proceed, SkipMissingSecrets or KeychainSkip. A keychain skip must
 * carry the received exception, the failure kind, a probe kind, a status to log and a status
 * sentence. That sentence must equal the shared RefreshStatusText constant.
 */
#include "ConfigPrinters.h"

#include "OutlayerUI/config/ScheduledFirePolicy.h"
#include "OutlayerUI/status/RefreshStatusText.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace outlayer {
namespace {

using Probe = KeychainTelemetryGate::Probe;

TEST(ScheduledFirePolicy, ReadySecretsProceedAndMissingOnesSkipWithTheirSentence) {
    EXPECT_TRUE(std::holds_alternative<ScheduledFireDecision::Proceed>(
        ScheduledFirePolicy::decide(AutoRefreshReadiness::ready(), true, true).value));

    // The sentence is checked both literally and against RefreshStatusText, so the policy and the
    // shared text cannot drift apart unnoticed.
    const auto missing = ScheduledFirePolicy::decide(AutoRefreshReadiness::missingSecrets(), false, false);
    const auto* skip = std::get_if<ScheduledFireDecision::SkipMissingSecrets>(&missing.value);
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->statusText, "Skipped scheduled refresh — add your API key and vault password in Settings.");
    EXPECT_EQ(skip->statusText, RefreshStatusText::scheduledSkipMissingSecrets);
}

TEST(ScheduledFirePolicy, KeyringSkipsCarryTheErrorKindProbeStatusAndSentence) {
    const auto lockedError = std::make_exception_ptr(KeychainError(-25308));
    const auto otherStatus = std::make_exception_ptr(KeychainError(-25000));
    const auto notKeyring = std::make_exception_ptr(std::runtime_error("bus"));
    constexpr const char* lockedText = "Skipped scheduled refresh — computer was locked; will retry when you unlock.";
    constexpr const char* unexpectedText = "Skipped scheduled refresh — keyring unavailable; will retry after next wake.";
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool catchUp;
        bool screenLocked;
        KeychainFailureKind kind;
        Probe probe;
        std::int32_t logStatus;
        const char* text;
    };
    // The catch-up flag selects the probe: observation for catch-up runs, attempt for timer runs.
    // The kind becomes lockedScreen only for KeychainError -25308 with the screen locked. The
    // logged status is the KeychainError's status, or 0 when the exception is not a KeychainError.
    const Case cases[] = {
        {"catch-up, locked", lockedError, true, true, KeychainFailureKind::lockedScreen, Probe::observation, -25308,
         lockedText},
        {"timer, locked", lockedError, false, true, KeychainFailureKind::lockedScreen, Probe::attempt, -25308, lockedText},
        {"timer, -25308 while unlocked", lockedError, false, false, KeychainFailureKind::unexpected, Probe::attempt,
         -25308, unexpectedText},
        {"catch-up, other status", otherStatus, true, true, KeychainFailureKind::unexpected, Probe::observation, -25000,
         unexpectedText},
        {"timer, not a keyring error", notKeyring, false, true, KeychainFailureKind::unexpected, Probe::attempt, 0,
         unexpectedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decision =
            ScheduledFirePolicy::decide(AutoRefreshReadiness::keychainUnavailable(c.error), c.catchUp, c.screenLocked);
        const auto* skip = std::get_if<ScheduledFireDecision::KeychainSkip>(&decision.value);
        ASSERT_NE(skip, nullptr);
        EXPECT_EQ(skip->error, c.error) << "the error is handed on as received";
        EXPECT_EQ(skip->kind, c.kind);
        EXPECT_EQ(skip->probe, c.probe);
        EXPECT_EQ(skip->logStatus, c.logStatus);
        EXPECT_EQ(skip->statusText, c.text);
        // Matching scheduledSkipKeychain(kind) shows that the sentence depends only on the kind,
        // so the -25308-while-unlocked row gets the unexpected text.
        EXPECT_EQ(skip->statusText, RefreshStatusText::scheduledSkipKeychain(c.kind));
    }
}

}  // namespace
}  // namespace outlayer
