#pragma once

#include "OutlayerKit/diagnostics/ConsecutiveTransientFailures.h"
#include "OutlayerKit/diagnostics/ErrorClassification.h"

#include <optional>
#include <vector>

namespace outlayer {

// Lets at most one keyring failure through until it is reset: a transient one on the third attempt
// in a row or at once on a user action, a reportable one at once, a locked keyring never.
struct KeychainTelemetryGate {
    // How the failed keyring read came about.
    enum class Probe : unsigned char {
        observation,  // only brings what is shown up to date: never counted or escalated
        attempt,      // comes before work (a refresh): transient failures count toward the threshold
        userAction,   // part of something the user just did: a transient failure is escalated at once
    };

    // Transient keyring failures seen on attempts and user actions.
    ConsecutiveTransientFailures failures;
    // Whether a keyring failure was already let through.
    bool reported = false;

    // The classification to report, possibly escalated, or none.
    std::optional<ErrorClassification> filter(const ErrorClassification& classification, Probe probe);
    // One of several failures of a pass: the first reportable one, else the first; none for none.
    std::optional<ErrorClassification> filter(const std::vector<ErrorClassification>& classifications, Probe probe);
    // When a keyring pass finds no failed read.
    void reset();

    friend bool operator==(const KeychainTelemetryGate&, const KeychainTelemetryGate&) = default;
};

}  // namespace outlayer
