#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Notes about services that have not finished loading the current month.
namespace outlayer::WindowCompleteness {

// A card whose service has not loaded the whole current month.
inline constexpr std::string_view incompleteMonth = "Hasn't finished loading this month's data yet";

// For one card whose month is known to be incomplete, while no refresh runs and it needs no attention.
std::optional<std::string> cardNote(std::optional<bool> windowComplete, bool isRefreshing, bool needsAttention);

// Under the month's total when at least one service is incomplete.
std::optional<std::string> totalNote(std::optional<std::int64_t> incompleteCardCount);

}  // namespace outlayer::WindowCompleteness
