#pragma once

#include <optional>
#include <string>

// The title of the update menu item and button.
namespace outlayer::UpdateActionTitle {

// "Check for Updates…", or "Update to <version>…" when an update is pending.
std::string title(const std::optional<std::string>& version);

}  // namespace outlayer::UpdateActionTitle
