#pragma once

#include "OutlayerKit/diagnostics/ErrorClassification.h"

namespace outlayer {

// Counts failures suppressed as transient in a row, so that one that keeps happening is reported
// when it reaches the threshold. Other failures neither count nor reset it.
struct ConsecutiveTransientFailures {
    static constexpr int threshold = 3;

    int count = 0;

    // For a transient classification: one more, and true exactly when that makes the threshold (the
    // fourth and later return false again until reset). Anything else: false, count unchanged.
    bool record(const ErrorClassification& classification);
    // When the work succeeds.
    void reset() { count = 0; }

    friend bool operator==(const ConsecutiveTransientFailures&, const ConsecutiveTransientFailures&) = default;
};

}  // namespace outlayer
