/*
 * Titles the update menu action: a plain check when no version is known, otherwise an update to
 * the version exactly as given.
 */
#include "OutlayerUI/status/UpdateActionTitle.h"

namespace outlayer::UpdateActionTitle {

std::string title(const std::optional<std::string>& version) {
    if (!version) {
        return "Check for Updates…";
    }
    return "Update to " + *version + "…";
}

}  // namespace outlayer::UpdateActionTitle
