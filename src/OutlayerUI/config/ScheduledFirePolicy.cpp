/*
 * Decides, each time a scheduled timer fires, whether to run the refresh, skip it for missing
 * secrets, or skip it for an unreadable keyring. The keyring skip carries everything its caller
 * shows and logs: the error as received, its classified kind, the telemetry probe, a numeric
 * status and the status text.
 */
#include "OutlayerUI/config/ScheduledFirePolicy.h"

#include "OutlayerUI/status/RefreshStatusText.h"

#include <string>

namespace outlayer::ScheduledFirePolicy {
namespace {

// Gets the status by rethrowing the stored exception. A null pointer, or any exception other than
// KeychainError, gives 0.
std::int32_t keychainStatus(const std::exception_ptr& error) noexcept {
    if (!error) {
        return 0;
    }
    try {
        std::rethrow_exception(error);
    } catch (const KeychainError& keychain) {
        return keychain.status();
    } catch (...) {
        return 0;
    }
}

}  // namespace

ScheduledFireDecision decide(const AutoRefreshReadiness& readiness, bool isCatchUp, bool screenLocked) {
    switch (readiness.kind()) {
    case AutoRefreshReadiness::Kind::ready:
        return {ScheduledFireDecision::Proceed{}};
    case AutoRefreshReadiness::Kind::missingSecrets:
        return {ScheduledFireDecision::SkipMissingSecrets{std::string(RefreshStatusText::scheduledSkipMissingSecrets)}};
    case AutoRefreshReadiness::Kind::keychainUnavailable:
        break;
    }
    // Classified once, so the returned kind and the status text chosen from it always agree.
    const KeychainFailureKind kind = KeychainFailureKind::classify(readiness.error(), screenLocked);
    // The error pointer is both kept as is and read for its status.
    return {ScheduledFireDecision::KeychainSkip{
        readiness.error(), kind,
        isCatchUp ? KeychainTelemetryGate::Probe::observation : KeychainTelemetryGate::Probe::attempt,
        keychainStatus(readiness.error()), std::string(RefreshStatusText::scheduledSkipKeychain(kind))}};
}

}  // namespace outlayer::ScheduledFirePolicy
