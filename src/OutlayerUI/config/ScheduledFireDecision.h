#pragma once

#include "OutlayerKit/diagnostics/KeychainTelemetryGate.h"
#include "OutlayerKit/storage/KeychainError.h"

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace outlayer {

// What a scheduled refresh does when its timer fires.
struct ScheduledFireDecision {
    // A secret is missing: skip this fire and show the text.
    struct SkipMissingSecrets {
        std::string statusText;
    };
    // The keyring could not be read: skip this fire.
    struct KeychainSkip {
        std::exception_ptr error;           // the failed read's error, as received
        KeychainFailureKind kind;           // by the keyring failure rule
        KeychainTelemetryGate::Probe probe; // observation for a catch-up fire, attempt for a timer fire
        std::int32_t logStatus;             // the KeychainError's status, else 0
        std::string statusText;             // shown as the refresh status
    };
    // Run the scheduled refresh.
    struct Proceed {};

    std::variant<SkipMissingSecrets, KeychainSkip, Proceed> value;
};

}  // namespace outlayer
