#pragma once

#include <optional>
#include <string>

// The quiet note of a service detail page for a card the service skipped on purpose.
namespace outlayer::QuietCardNote {

// The card's last error when its last status is exactly "skipped" with a skip reason and an error
// text (both not empty), while no refresh runs and the card does not need attention; else none.
std::optional<std::string> text(const std::optional<std::string>& lastStatus,
                                 const std::optional<std::string>& lastError,
                                 const std::optional<std::string>& lastSkipReason, bool isRefreshing,
                                 bool needsAttention);

// The first of the two that is present, else the fallback.
std::string firstAvailable(const std::optional<std::string>& first, const std::optional<std::string>& second,
                           const std::string& fallback);

}  // namespace outlayer::QuietCardNote
