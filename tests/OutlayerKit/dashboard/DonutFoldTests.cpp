#include "OutlayerKit/dashboard/DonutFold.h"

#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using Texts = std::vector<std::string>;

using testing::inf;
using testing::nan;
using testing::huge;

// Provider items a, b, c, … with these USD amounts (NaN: no USD at all), and spend in another
// currency that must not count.
std::vector<ServiceItem> services(const std::vector<double>& amounts) {
    std::vector<ServiceItem> items;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        ServiceItem item;
        item.id = std::string(1, static_cast<char>('a' + i));
        item.providerID = item.id;
        item.displayName = "Service " + item.id;
        item.totals = {{"EUR", 1000}};
        if (!std::isnan(amounts[i])) {
            item.totals["USD"] = amounts[i];
        }
        items.push_back(item);
    }
    return items;
}

std::string number(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// "a 50" for a single service, "Other 2 [d e]" for the folded group.
Texts describe(const std::vector<DonutFold::Group>& groups) {
    Texts texts;
    for (const DonutFold::Group& group : groups) {
        if (!group.isOther()) {
            texts.push_back(group.members.at(0).id + " " + number(group.amount));
            continue;
        }
        std::string text = "Other " + number(group.amount) + " [";
        for (std::size_t i = 0; i < group.members.size(); ++i) {
            text += group.members[i].id + (i + 1 == group.members.size() ? "]" : " ");
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(DonutFold, FoldsTheSmallestIntoOther) {
    struct Case {
        const char* name;
        std::vector<double> amounts;
        int maxSlices;
        Texts expected;
    };
    const Case cases[] = {
        {"no items", {}, 7, {}},
        {"nothing positive in the currency", {0, -5, nan}, 7, {}},
        {"one service below the minimum is not folded alone", {60, 39, 1}, 7, {"a 60", "b 39", "c 1"}},
        {"the two 1s are folded; 3 % is not below 3 %", {50, 45, 3, 1, 1}, 7,
         {"a 50", "b 45", "c 3", "Other 2 [d e]"}},
        {"folded members largest first, equal ones in input order", {1, 50, 2, 45, 1}, 7,
         {"b 50", "d 45", "Other 4 [c a e]"}},
        {"eight equal services: the last two in input order are folded", {5, 5, 5, 5, 5, 5, 5, 5}, 7,
         {"a 5", "b 5", "c 5", "d 5", "e 5", "f 5", "Other 10 [g h]"}},
        {"too many slices after folding the small ones", {30, 20, 10, 10, 10, 10, 9, 1}, 4,
         {"a 30", "b 20", "c 10", "Other 40 [d e f g h]"}},
        {"largest first, equal amounts in input order", {2, 7, 2, 9}, 7, {"d 9", "b 7", "a 2", "c 2"}},
        {"at most one slice: everything is Other", {3, 2, 1}, 1, {"Other 6 [a b c]"}},
        {"no slices allowed: everything is Other", {3, 2}, 0, {"Other 5 [a b]"}},
        {"a negative maximum folds everything too", {3, 2}, -4, {"Other 5 [a b]"}},
        {"a lone service stays whatever the maximum", {3}, 0, {"a 3"}},
        {"items without the currency, or not positive in it, take no part", {nan, 4, 0, -1, 4}, 7,
         {"b 4", "e 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(DonutFold::fold(services(c.amounts), "USD", c.maxSlices, DonutFold::minFraction)),
                  c.expected);
    }
}

TEST(DonutFold, GroupsCarryTheItemsThemselves) {
    std::vector<ServiceItem> items = services({50, 45, 3, 1, 1});
    items[4].kind = ServiceItemKind::subscription;
    const std::vector<DonutFold::Group> groups = DonutFold::fold(items, "USD", 7, 0.03);
    ASSERT_EQ(groups.size(), 4U);
    EXPECT_EQ(groups[0], (DonutFold::Group{"provider:a", "Service a", 50, {items[0]}}));
    EXPECT_FALSE(groups[0].isOther());
    EXPECT_EQ(groups[3], (DonutFold::Group{"__other__", "Other", 2, {items[3], items[4]}}));
    EXPECT_TRUE(groups[3].isOther());
}

TEST(DonutFold, WithoutFoldingEveryPositiveItemKeepsItsSlice) {
    // Shares of 0.1 % and a dozen services: the folding entry would fold most of them.
    const std::vector<double> amounts{1000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, -3, nan};
    EXPECT_EQ(describe(DonutFold::fold(services(amounts), "USD")),
              (Texts{"a 1000", "l 11", "k 10", "j 9", "i 8", "h 7", "g 6", "f 5", "e 4", "d 3", "c 2", "b 1"}));
}

// Two items listing the same service: folding one folds the other, and "Other" holds both.
TEST(DonutFold, MembershipOfOtherGoesByRouteKey) {
    std::vector<ServiceItem> items = services({50, 45, 1, 1, 1});
    items[2].id = "x";
    items[4].id = "x";
    const Texts groups = describe(DonutFold::fold(items, "USD", 3, 0.03));
    EXPECT_EQ(groups, (Texts{"a 50", "b 45", "Other 3 [x d x]"}));
}

// Amounts that a bad answer or a corrupt cache could carry: nothing crashes, the order stays
// strict, and shares are worked out without overflowing to nothing.
TEST(DonutFold, InfiniteAndHugeAmounts) {
    struct Case {
        const char* name;
        std::vector<double> amounts;
        Texts expected;
    };
    const Case cases[] = {
        {"NaN amounts take no part", {nan, 5, nan, 5}, {"b 5", "d 5"}},
        {"an infinite amount takes the ring; the finite ones fold", {inf, 5, 4, -inf},
         {"a inf", "Other 9 [b c]"}},
        {"two infinite amounts share it; the one finite is not folded alone", {inf, 5, inf}, {"a inf", "c inf", "b 5"}},
        {"huge amounts whose sum overflows keep their proportions", {huge / 1000, huge, huge / 1000, huge},
         {"b " + number(huge), "d " + number(huge), "Other " + number(huge / 500) + " [a c]"}},
        {"huge amounts that fit", {huge / 4, huge / 2, huge / 4},
         {"b " + number(huge / 2), "a " + number(huge / 4), "c " + number(huge / 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(DonutFold::fold(services(c.amounts), "USD", 7, 0.03)), c.expected);
    }
}

// Random services (some tied, some tiny, some without spend): the rules hold whatever the input.
TEST(DonutFold, FoldsRespectTheMaximumAndTheMinimum) {
    std::mt19937_64 random(20240516);
    std::uniform_int_distribution<int> count(0, 20);
    std::uniform_int_distribution<int> maxSlices(-1, 10);
    std::uniform_real_distribution<double> minimum(0, 0.2);
    std::discrete_distribution<int> shape({6, 2, 2, 1});
    std::uniform_real_distribution<double> amount(0, 1000);
    for (int round = 0; round < 2000; ++round) {
        std::vector<double> amounts(static_cast<std::size_t>(count(random)));
        for (double& value : amounts) {
            switch (shape(random)) {
            case 0: value = amount(random); break;
            case 1: value = std::floor(amount(random) / 100); break;  // ties and zeros
            case 2: value = amount(random) / 1e5; break;             // tiny shares
            default: value = -amount(random); break;
            }
        }
        const int maxCount = maxSlices(random);
        const double minFraction = minimum(random);
        const std::vector<ServiceItem> items = services(amounts);
        const std::vector<DonutFold::Group> groups = DonutFold::fold(items, "USD", maxCount, minFraction);
        SCOPED_TRACE("round " + std::to_string(round));

        std::vector<const ServiceItem*> positive;
        double total = 0;
        for (const ServiceItem& item : items) {
            if (item.total("USD") > 0) {
                positive.push_back(&item);
                total += item.total("USD");
            }
        }
        // Every positive item is in exactly one group, and nothing else is.
        std::multiset<std::string> members;
        for (const DonutFold::Group& group : groups) {
            for (const ServiceItem& member : group.members) {
                members.insert(member.id);
            }
        }
        std::multiset<std::string> expectedMembers;
        for (const ServiceItem* item : positive) {
            expectedMembers.insert(item->id);
        }
        ASSERT_EQ(members, expectedMembers);
        if (positive.empty()) {
            continue;
        }

        const auto other = std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g.isOther(); });
        const bool hasOther = other != groups.end();
        if (hasOther) {
            ASSERT_EQ(other, groups.end() - 1) << "Other comes last";
            EXPECT_GE(other->members.size(), 2U) << "Other is never of one service";
            double sum = 0;
            for (std::size_t i = 0; i < other->members.size(); ++i) {
                sum += other->members[i].total("USD");
                if (i > 0) {
                    EXPECT_GE(other->members[i - 1].total("USD"), other->members[i].total("USD"));
                }
            }
            EXPECT_NEAR(other->amount, sum, 1e-9 * sum);
        }
        const auto singles = static_cast<std::ptrdiff_t>(groups.size()) - (hasOther ? 1 : 0);
        for (std::ptrdiff_t i = 0; i < singles; ++i) {
            const DonutFold::Group& group = groups[static_cast<std::size_t>(i)];
            ASSERT_EQ(group.members.size(), 1U);
            EXPECT_EQ(group.id, group.members[0].routeKey());
            EXPECT_EQ(group.amount, group.members[0].total("USD"));
            if (i > 0) {
                EXPECT_GE(groups[static_cast<std::size_t>(i - 1)].amount, group.amount) << "largest first";
            }
            if (hasOther) {
                // Only the smallest are folded.
                EXPECT_GE(group.amount, other->members.front().total("USD"));
            }
        }
        if (hasOther) {
            // The slice count and the minimum share hold once "Other" exists.
            EXPECT_LE(static_cast<int>(groups.size()), std::max(maxCount, 1));
            for (std::ptrdiff_t i = 0; i < singles; ++i) {
                EXPECT_GE(groups[static_cast<std::size_t>(i)].amount / total, minFraction);
            }
        } else {
            // Without it, at most one service breaks them: the one too lonely to fold.
            const auto broken = std::count_if(groups.begin(), groups.end(),
                                              [&](const auto& g) { return g.amount / total < minFraction; });
            EXPECT_LE(broken, 1);
            EXPECT_LE(static_cast<int>(groups.size()), std::max(maxCount, 1) + 1);
        }
    }
}

}  // namespace
}  // namespace outlayer
