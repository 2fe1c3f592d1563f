/*
 * Only transient suppressions count; the pre-increment compares the new count, so the third
 * returns true.
 */
#include "OutlayerKit/diagnostics/ConsecutiveTransientFailures.h"

namespace outlayer {

bool ConsecutiveTransientFailures::record(const ErrorClassification& classification) {
    if (classification.suppression != Suppression::transient) {
        return false;
    }
    return ++count == threshold;
}

}  // namespace outlayer
