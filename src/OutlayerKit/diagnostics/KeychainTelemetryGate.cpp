/*
 * Lets at most one keyring classification through per reset. The probe may first escalate a
 * transient classification, then it passes only if it is reportable and nothing was reported since
 * the last reset. The list overload picks one classification from a pass and hands it to the
 * single overload.
 */
#include "OutlayerKit/diagnostics/KeychainTelemetryGate.h"

#include <algorithm>

namespace outlayer {

std::optional<ErrorClassification> KeychainTelemetryGate::filter(const ErrorClassification& classification,
                                                                 Probe probe) {
    std::optional<ErrorClassification> result = classification;
    if (classification.suppression == Suppression::transient) {
        // An attempt escalates only when its record call returns true, and the escalation carries
        // the running count. Observation probes neither record nor escalate.
        if (probe == Probe::attempt && failures.record(classification)) {
            result = classification.escalated(failures.count);
        } else if (probe == Probe::userAction) {
            failures.record(classification);
            result = classification.escalated();
        }
    }
    // This check comes after escalation, so an escalated transient failure can pass. Once reported
    // is set, every later call returns none until reset.
    if (!result->isReportable() || reported) {
        return std::nullopt;
    }
    reported = true;
    return result;
}

std::optional<ErrorClassification> KeychainTelemetryGate::filter(
    const std::vector<ErrorClassification>& classifications, Probe probe) {
    if (classifications.empty()) {
        return std::nullopt;
    }
    const auto reportable = std::find_if(classifications.begin(), classifications.end(),
                                         [](const ErrorClassification& c) { return c.isReportable(); });
    // When nothing is reportable, the first classification still goes through, so a transient one
    // is recorded and may be escalated.
    return filter(reportable != classifications.end() ? *reportable : classifications.front(), probe);
}

void KeychainTelemetryGate::reset() {
    // Clears the run of transient failures and the reported flag together, so the next failure
    // starts counting afresh.
    failures.reset();
    reported = false;
}

}  // namespace outlayer
