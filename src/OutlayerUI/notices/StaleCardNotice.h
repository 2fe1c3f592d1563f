#pragma once

#include "OutlayerKit/wire/MtdSummary.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The notice about cards whose data was not updated.
namespace outlayer::StaleCardNotice {

// How many cards are named before the rest are counted.
inline constexpr std::size_t maxListed = 3;

// "Not updated: A (3d), B (never) and 1 more — …": blocked cards are told to be checked, the others
// to be refreshed; when no card was ever updated, a prompt to refresh while one can start. None
// without cards.
std::optional<std::string> text(const std::optional<std::vector<StaleCard>>& staleCards, bool canRefresh);

}  // namespace outlayer::StaleCardNotice
