/*
 * Builds keyring-read occasions. Each one pairs a Kind with the operation name a report goes under
 * and the probe the keyring gate counts it as. The constructor is private, so these four factories
 * are the only way to make one.
 */
#include "OutlayerKit/diagnostics/KeychainOccasion.h"

#include <utility>

namespace outlayer {

using Probe = KeychainTelemetryGate::Probe;

KeychainOccasion::KeychainOccasion(Kind kind, std::string operation, Probe probe)
    : kind_(kind), operation_(std::move(operation)), probe_(probe) {}

KeychainOccasion KeychainOccasion::userAction(std::string operation) {
    return KeychainOccasion(Kind::userAction, std::move(operation), Probe::userAction);
}

// This is the only factory where the caller picks the probe; the operation name stays fixed.
KeychainOccasion KeychainOccasion::scheduledRefresh(Probe probe) {
    return KeychainOccasion(Kind::scheduledRefresh, "scheduledRefresh", probe);
}

KeychainOccasion KeychainOccasion::refreshConfigState() {
    return KeychainOccasion(Kind::refreshConfigState, "refreshConfigState", Probe::observation);
}

KeychainOccasion KeychainOccasion::refreshNow() {
    return KeychainOccasion(Kind::refreshNow, "refreshNow", Probe::attempt);
}

}  // namespace outlayer
