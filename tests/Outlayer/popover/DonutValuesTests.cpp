#include "Outlayer/popover/CurrencyRing.h"
#include "Outlayer/popover/LabelSizeKey.h"
#include "Outlayer/popover/StripHeightKey.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace outlayer {
namespace {

TEST(CurrencyRing, EqualityIsMemberWiseWithOptionalFiguresAndNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CurrencyRing base{"USD", 12.5, 40.0, std::nullopt};
    struct Case {
        const char* what;
        CurrencyRing other;
        bool equal;
    };
    const std::vector<Case> cases{
        {"same", {"USD", 12.5, 40.0, std::nullopt}, true},
        {"no forecast", {"USD", 12.5, std::nullopt, std::nullopt}, false},
        {"another forecast", {"USD", 12.5, 41.0, std::nullopt}, false},
        {"a balance", {"USD", 12.5, 40.0, 0.0}, false},
        {"another currency", {"EUR", 12.5, 40.0, std::nullopt}, false},
        {"another total", {"USD", 12.25, 40.0, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base == c.other, c.equal);
        EXPECT_EQ(c.other == base, c.equal);
    }
    const CurrencyRing notANumber{"USD", nan, std::nullopt, std::nullopt};
    EXPECT_FALSE(notANumber == notANumber);
    const CurrencyRing nanForecast{"USD", 1, nan, std::nullopt};
    EXPECT_FALSE(nanForecast == nanForecast);
    EXPECT_EQ(base.id(), "USD");
}

TEST(DonutPreferenceValues, LabelSizesMergeWithTheLaterWinning) {
    LabelSizeKey::Value value = LabelSizeKey::defaultValue();
    EXPECT_TRUE(value.empty());
    LabelSizeKey::reduce(value, {{"a", QSizeF(10, 20)}});
    LabelSizeKey::reduce(value, {{"a", QSizeF(12, 20)}, {"b", QSizeF(5, 5)}});
    EXPECT_EQ(value, (LabelSizeKey::Value{{"a", QSizeF(12, 20)}, {"b", QSizeF(5, 5)}}));
    // An empty report removes nothing.
    LabelSizeKey::reduce(value, {});
    EXPECT_EQ(value.size(), 2u);
}

TEST(DonutPreferenceValues, StripHeightKeepsTheLargestReport) {
    StripHeightKey::Value value = StripHeightKey::defaultValue;
    EXPECT_EQ(value, 0);
    for (const double report : {22.0, 64.0, 30.0}) {
        StripHeightKey::reduce(value, report);
    }
    EXPECT_EQ(value, 64);
}

}  // namespace
}  // namespace outlayer
