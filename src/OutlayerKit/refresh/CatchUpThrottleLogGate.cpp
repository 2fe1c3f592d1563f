#include "OutlayerKit/refresh/CatchUpThrottleLogGate.h"

namespace outlayer {

bool CatchUpThrottleLogGate::shouldLog(std::optional<std::chrono::system_clock::time_point> anchor) {
    if (!anchor || anchor == reportedAnchor) {
        return false;
    }
    reportedAnchor = anchor;
    return true;
}

}  // namespace outlayer
