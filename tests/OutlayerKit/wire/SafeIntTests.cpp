#include "OutlayerKit/wire/SafeInt.h"

#include <gtest/gtest.h>

#include <limits>

namespace outlayer {
namespace {

TEST(SafeInt, TruncatesClampsAndNeverFails) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {inf, 0},
        {-inf, 0},
        {1e300, 9223372036854774784LL},
        {-1e300, -9223372036854774784LL},
        {9223372036854775807.0, 9223372036854774784LL},
        {9223372036854774784.0, 9223372036854774784LL},
        {-9223372036854775808.0, -9223372036854774784LL},
        {123456789.999, 123456789},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(SafeInt::of(input), expected) << input;
    }
}

}  // namespace
}  // namespace outlayer
