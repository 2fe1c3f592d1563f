/*
 * Checks three DetailFigures helpers: rounding a ratio to a whole count, choosing which currencies
 * to show, and formatting a daily burn rate.
 */
#include "Outlayer/detail/DetailFigures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace outlayer {
namespace {

TEST(DetailFigures, RoundedCount) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The ceiling that roundedCount returns for values too large to count, infinity included.
    constexpr std::int64_t largest = 9223372036854774784;
    // Halves round away from zero, so 2.5 gives 3 and -0.5 gives -1. Negative infinity and NaN
    // give 0.
    const struct {
        double value;
        std::int64_t count;
    } cases[] = {
        {0.5, 1}, {0.49, 0}, {1.5, 2}, {2.5, 3}, {-0.5, -1}, {-3.2, -3}, {1e30, largest},
        // A ratio over a vanishing rate is endless, not none.
        {inf, largest}, {-inf, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetailFigures::roundedCount(c.value), c.count) << c.value;
    }
}

TEST(DetailFigures, CurrenciesFallBackToThePrimaryOrUSD) {
    using Codes = std::vector<std::string>;
    EXPECT_EQ(DetailFigures::currenciesOrPrimary({"EUR", "USD"}, "GBP"), (Codes{"EUR", "USD"}));
    EXPECT_EQ(DetailFigures::currenciesOrPrimary({}, "GBP"), Codes{"GBP"});
    EXPECT_EQ(DetailFigures::currenciesOrPrimary({}, std::nullopt), Codes{"USD"});
}

TEST(DetailFigures, BurnRateText) {
    // Only a positive rate is formatted, with two decimals and a per-day suffix. Zero, negative
    // and NaN rates all read "No recent spend".
    EXPECT_EQ(DetailFigures::burnRateText(1.2, "USD", "en-US"), "$1.20 / day");
    EXPECT_EQ(DetailFigures::burnRateText(0, "USD", "en-US"), "No recent spend");
    EXPECT_EQ(DetailFigures::burnRateText(-1, "USD", "en-US"), "No recent spend");
    EXPECT_EQ(DetailFigures::burnRateText(std::numeric_limits<double>::quiet_NaN(), "USD", "en-US"), "No recent spend");
}

}  // namespace
}  // namespace outlayer
