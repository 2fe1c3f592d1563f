/*
 * Ends a label hover without clearing a newer label's hover.
 */
#include "OutlayerUI/health/DonutHoverSource.h"

namespace outlayer {

void DonutHoverSource::endLabelHover(const std::string& id) {
    if (label == id) {
        label.reset();
    }
}

}  // namespace outlayer
