/*
 * Gives each scheduled-refresh skip reason its fixed snake_case text; anything not matched before
 * the end falls to "missing_secrets".
 */
#include "OutlayerKit/diagnostics/AppLogEvent.h"

namespace outlayer {

std::string_view ScheduledSkipReason::reasonText() const noexcept {
    if (std::holds_alternative<KeychainUnreadable>(value_)) {
        return "keychain_unreadable";
    }
    if (std::holds_alternative<AlreadyRunning>(value_)) {
        return "already_running";
    }
    return "missing_secrets";
}

}  // namespace outlayer
