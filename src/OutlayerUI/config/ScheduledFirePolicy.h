#pragma once

#include "OutlayerKit/refresh/AutoRefreshReadiness.h"
#include "OutlayerUI/config/ScheduledFireDecision.h"

// Whether a scheduled refresh may run when its timer fires, and what is shown and logged when not.
namespace outlayer::ScheduledFirePolicy {

ScheduledFireDecision decide(const AutoRefreshReadiness& readiness, bool isCatchUp, bool screenLocked);

}  // namespace outlayer::ScheduledFirePolicy
