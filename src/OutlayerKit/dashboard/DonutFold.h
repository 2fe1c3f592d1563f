#pragma once

#include "OutlayerKit/dashboard/ServiceItem.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

// The services of one currency as donut slices: one per service, largest first, with the smallest
// folded into one "Other" slice so that the ring has at most a given number of slices and none
// below a given share of the total.
namespace outlayer::DonutFold {

inline constexpr std::string_view otherID = "__other__";
inline constexpr std::string_view otherName = "Other";
// The top-level ring folds services below this share of the total...
inline constexpr double minFraction = 0.03;
// ...and keeps at most this many slices, "Other" included.
inline constexpr int maxSlices = 7;

struct Group {
    // The member's route key for a single service; `otherID` for the folded group.
    std::string id;
    std::string displayName;
    // The amount in the folding currency: the member's, or the sum of the folded members'.
    double amount = 0;
    // The one item of a single-service group; the folded items, largest first, for "Other".
    std::vector<ServiceItem> members;

    bool isOther() const noexcept { return id == otherID; }

    friend bool operator==(const Group&, const Group&) = default;
};

// The items with a positive amount in the currency (their `total`), largest first (a stable sort);
// the smallest are folded into "Other" while their share is below `minimumFraction`, then while
// there are more than `maxSliceCount` slices. "Other" is never formed of one service: a lone
// folded service keeps its own slice. Services are told apart by route key.
std::vector<Group> fold(const std::vector<ServiceItem>& items, const std::string& currencyCode, int maxSliceCount,
                        double minimumFraction);

// The same without folding: one group per item with a positive amount, largest first.
std::vector<Group> fold(const std::vector<ServiceItem>& items, const std::string& currencyCode);

}  // namespace outlayer::DonutFold
