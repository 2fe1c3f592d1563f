#include "OutlayerKit/dashboard/DonutFold.h"

#include "OutlayerKit/dashboard/ShareOfTotal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>

namespace outlayer::DonutFold {
namespace {

struct Candidate {
    const ServiceItem* item;
    double amount;
    double fraction;
    std::string routeKey;
};

}  // namespace

std::vector<Group> fold(const std::vector<ServiceItem>& items, const std::string& currencyCode, int maxSliceCount,
                        double minimumFraction) {
    std::vector<Candidate> candidates;
    std::vector<double> amounts;
    for (const ServiceItem& item : items) {
        const double amount = item.total(currencyCode);
        if (amount > 0) {  // a NaN amount takes no part
            candidates.push_back({&item, amount, 0, item.routeKey()});
            amounts.push_back(amount);
        }
    }
    if (candidates.empty()) {
        return {};
    }
    // Shares that stay in proportion even when the amounts are too large to add up.
    const std::vector<double> fractions = ShareOfTotal::fractions(amounts);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        candidates[i].fraction = fractions[i];
    }
    // No amount is NaN here, so `>` is a strict weak order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.amount > b.amount; });

    // Fold from the smallest: first what is too small, then what is too many.
    std::set<std::string> folded;
    std::size_t remaining = candidates.size();
    while (remaining > 0 && candidates[remaining - 1].fraction < minimumFraction) {
        folded.insert(candidates[--remaining].routeKey);
    }
    const auto sliceCount = [&] { return static_cast<std::int64_t>(remaining) + (folded.empty() ? 0 : 1); };
    while (remaining > 0 && sliceCount() > maxSliceCount) {
        folded.insert(candidates[--remaining].routeKey);
    }
    if (folded.size() < 2) {
        folded.clear();
    }

    std::vector<Group> groups;
    Group other{std::string(otherID), std::string(otherName), 0, {}};
    for (const Candidate& candidate : candidates) {
        if (folded.contains(candidate.routeKey)) {
            other.amount += candidate.amount;
            other.members.push_back(*candidate.item);
        } else {
            groups.push_back({candidate.routeKey, candidate.item->displayName, candidate.amount, {*candidate.item}});
        }
    }
    if (!other.members.empty()) {
        groups.push_back(std::move(other));
    }
    return groups;
}

std::vector<Group> fold(const std::vector<ServiceItem>& items, const std::string& currencyCode) {
    return fold(items, currencyCode, std::numeric_limits<int>::max(), 0);
}

}  // namespace outlayer::DonutFold
