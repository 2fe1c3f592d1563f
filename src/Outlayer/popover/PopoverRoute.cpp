/*
 * Implements a route's hash and the back-button title of a detail page. detailBackLabel scans the
 * path from its end for the last service route with the given key. It answers the folded `other`
 * name only when the route right above that one is an `other` route.
 */
#include "Outlayer/popover/PopoverRoute.h"

#include "OutlayerKit/dashboard/DonutFold.h"

namespace outlayer {

std::size_t PopoverRoute::hash() const noexcept {
    const std::size_t caseIndex = static_cast<std::size_t>(kind_);
    const std::size_t textHash = std::hash<std::string>{}(text_);
    // Combined in order, so the case takes part as much as the text.
    return caseIndex ^ (textHash + 0x9e3779b97f4a7c15ULL + (caseIndex << 6) + (caseIndex >> 2));
}

std::string detailBackLabel(const std::vector<PopoverRoute>& path, std::string_view routeKey) {
    // index-- > 0 visits size-1 down to 0 and does nothing on an empty path.
    for (std::size_t index = path.size(); index-- > 0;) {
        const PopoverRoute& route = path[index];
        if (route.isService() && route.text() == routeKey) {
            if (index > 0 && path[index - 1].isOther()) {
                return std::string(DonutFold::otherName);
            }
            // A match at index 0, or one under a service route, stops the scan and gives All
            // services.
            break;
        }
    }
    return "All services";
}

}  // namespace outlayer
