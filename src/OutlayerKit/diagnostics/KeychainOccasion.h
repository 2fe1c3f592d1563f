#pragma once

#include "OutlayerKit/diagnostics/KeychainTelemetryGate.h"

#include <string>

namespace outlayer {

// On which occasion a keyring read happened: it names the operation a report goes under and the
// probe the keyring gate counts it as.
class KeychainOccasion {
public:
    enum class Kind : unsigned char { userAction, scheduledRefresh, refreshConfigState, refreshNow };

    // Something the user did, under its operation name; probe userAction.
    static KeychainOccasion userAction(std::string operation);
    // A scheduled refresh, "scheduledRefresh", with the probe given.
    static KeychainOccasion scheduledRefresh(KeychainTelemetryGate::Probe probe);
    // "refreshConfigState", probe observation.
    static KeychainOccasion refreshConfigState();
    // "refreshNow", probe attempt.
    static KeychainOccasion refreshNow();

    Kind kind() const noexcept { return kind_; }
    const std::string& operation() const noexcept { return operation_; }
    KeychainTelemetryGate::Probe probe() const noexcept { return probe_; }

    friend bool operator==(const KeychainOccasion&, const KeychainOccasion&) = default;

private:
    KeychainOccasion(Kind kind, std::string operation, KeychainTelemetryGate::Probe probe);

    Kind kind_;
    std::string operation_;
    KeychainTelemetryGate::Probe probe_;
};

}  // namespace outlayer
