#include "OutlayerKit/dashboard/ArcGaugeLayout.h"

#include "support/SpecialDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using ArcGaugeLayout::Span;
using Spans = std::vector<Span>;

using testing::inf;
using testing::nan;

void expectSpansNear(const Spans& actual, const Spans& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("span " + std::to_string(i));
        EXPECT_NEAR(actual[i].startDegrees, expected[i].startDegrees, tolerance);
        EXPECT_NEAR(actual[i].endDegrees, expected[i].endDegrees, tolerance);
    }
}

TEST(ArcGaugeLayout, SmallSharesAreLiftedToTheMinimumAndTheLargeOneShrinks) {
    const Spans spans = ArcGaugeLayout::spans({0.9, 0.05, 0.05}, 270, 180, 2, 10);
    expectSpansNear(spans, {{270, 426}, {428, 438}, {440, 450}}, 1e-12);
    EXPECT_EQ(spans.back().endDegrees, 450);
    EXPECT_EQ(ArcGaugeLayout::widths({0.9, 0.05, 0.05}, 176, 10), (std::vector<double>{156, 10, 10}));
}

// The half-ring gauge of 300 × 150 points with a band of 30 points and seams of 3 points: one point
// along the middle of the band is 57.29577951308232 ÷ 135 degrees.
TEST(ArcGaugeLayout, HalfRingGauge) {
    const double degreesPerPoint = 57.29577951308232 / 135;
    const auto gauge = [&](std::vector<double> fractions) {
        return ArcGaugeLayout::spans(fractions, 270, 180, 3 * degreesPerPoint, 30 * degreesPerPoint);
    };
    struct Case {
        const char* name;
        std::vector<double> fractions;
        Spans expected;
    };
    const Case cases[] = {
        {"50, 30, 20", {0.5, 0.3, 0.2}, {{270, 358.7268}, {360, 413.2361}, {414.5093, 450}}},
        {"97, 2, 1", {0.97, 0.02, 0.01}, {{270, 421.9887}, {423.2620, 435.9944}, {437.2676, 450}}},
        {"0, 0, 0", {0, 0, 0}, {{270, 329.1512}, {330.4244, 389.5756}, {390.8488, 450}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSpansNear(gauge(c.fractions), c.expected, 5e-5);
    }

    // A hundred spans no longer hold the minimum: the sweep left after the gaps is shared out.
    const Spans hundred = gauge(std::vector<double>(100, 0.01));
    ASSERT_EQ(hundred.size(), 100u);
    for (const Span& span : hundred) {
        EXPECT_NEAR(span.width(), 0.5395, 5e-5);
    }
    EXPECT_EQ(hundred.back().endDegrees, 450);

    // From 143 spans on the gaps alone exceed the sweep: every span is a point, one gap apart, and
    // they run on past the end.
    const Spans many = gauge(std::vector<double>(150, 1.0 / 150));
    ASSERT_EQ(many.size(), 150u);
    for (std::size_t i = 0; i < many.size(); ++i) {
        EXPECT_EQ(many[i].width(), 0);
        EXPECT_NEAR(many[i].startDegrees, 270 + static_cast<double>(i) * 3 * degreesPerPoint, 1e-9);
    }
    EXPECT_GT(many.back().endDegrees, 450);
}

TEST(ArcGaugeLayout, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<double> weights;
        double sweep;
        double gap;
        double minimum;
        Spans expected;
    };
    const Case cases[] = {
        {"no weights", {}, 180, 2, 10, {}},
        {"one weight takes the whole sweep", {5}, 100, 3, 2, {{0, 100}}},
        {"all weights 0 share equally", {0, 0, 0}, 90, 0, 10, {{0, 30}, {30, 60}, {60, 90}}},
        {"a weight of 0 gets the minimum", {0, 3, 1}, 100, 0, 10, {{0, 10}, {10, 77.5}, {77.5, 100}}},
        {"a negative weight gets the minimum", {-1, 3, 1}, 100, 0, 10, {{0, 10}, {10, 77.5}, {77.5, 100}}},
        {"a second pass pins what the first left free", {0.7, 0.12, 0.09, 0.09}, 100, 0, 11.5,
         {{0, 65.5}, {65.5, 77}, {77, 88.5}, {88.5, 100}}},
        {"a minimum above the equal share becomes it", {0.9, 0.1}, 100, 0, 80, {{0, 50}, {50, 100}}},
        {"a negative gap counts as 0", {1, 1}, 100, -5, 0, {{0, 50}, {50, 100}}},
        {"a NaN gap counts as 0", {1, 1}, 100, nan, 0, {{0, 50}, {50, 100}}},
        {"a negative minimum counts as 0", {1, 0}, 100, 0, -5, {{0, 100}, {100, 100}}},
        {"a NaN minimum counts as 0", {1, 0}, 100, 0, nan, {{0, 100}, {100, 100}}},
        {"gaps beyond the sweep leave points", {1, 1, 1}, 10, 6, 5, {{0, 0}, {6, 6}, {12, 12}}},
        {"gaps equal to the sweep leave points", {1, 1, 1}, 12, 6, 5, {{0, 0}, {6, 6}, {12, 12}}},
        {"a NaN sweep leaves points", {1, 1}, nan, 1, 5, {{0, 0}, {1, 1}}},
        {"one weight has no gap, even an infinite one", {1}, 180, inf, 5, {{0, 180}}},
        {"a NaN weight makes equal shares", {0.9, nan, 0.1}, 90, 0, 0, {{0, 30}, {30, 60}, {60, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSpansNear(ArcGaugeLayout::spans(c.weights, 0, c.sweep, c.gap, c.minimum), c.expected, 1e-9);
    }
}

// Weights are relative. Taken literally, the sharing rule divides by the sum of the weights: a
// negative weight that cancels the positive ones out of that sum gave every segment an equal share,
// an infinite weight gave NaN angles, and weights whose sum overflows gave the smallest weight nearly
// the whole arc.
TEST(ArcGaugeLayout, WeightsThatBreakASumStillShareInProportion) {
    struct Case {
        const char* name;
        std::vector<double> weights;
        Spans expected;
    };
    const Case cases[] = {
        {"a negative weight cancelling the others", {1, -1}, {{0, 90}, {90, 100}}},
        {"a negative weight outweighing the others", {1, -2}, {{0, 90}, {90, 100}}},
        {"a negative infinite weight", {-inf, 1}, {{0, 10}, {10, 100}}},
        {"an infinite weight takes all but the minimums", {1, inf, 2}, {{0, 10}, {10, 90}, {90, 100}}},
        {"infinite weights share equally", {inf, 1, inf}, {{0, 45}, {45, 55}, {55, 100}}},
        {"weights whose sum overflows", {1e308, 1e308, 1}, {{0, 45}, {45, 90}, {90, 100}}},
        {"subnormal weights keep their proportion", {5e-324, 1e-323, 0}, {{0, 30}, {30, 90}, {90, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSpansNear(ArcGaugeLayout::spans(c.weights, 0, 100, 0, 10), c.expected, 1e-9);
    }
}

double randomWeight(std::mt19937_64& random) {
    const int kind = std::uniform_int_distribution<int>(0, 19)(random);
    if (kind < 2) {
        return 0;
    }
    if (kind < 3) {
        return -std::uniform_real_distribution<double>(0, 5)(random);
    }
    if (kind < 8) {
        return std::pow(10.0, std::uniform_real_distribution<double>(-300, 300)(random));
    }
    return std::uniform_real_distribution<double>(0, 1)(random);
}

// Whatever the weights, the spans cover the sweep end to end with the gaps between them, none is
// below the minimum, and the widths are the water-filling: every segment above the minimum gets the
// same angle per unit of weight, and every segment at the minimum would have got less than it.
TEST(ArcGaugeLayout, RandomLayoutsCoverTheSweepAboveTheMinimum) {
    std::mt19937_64 random(20240516);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 5000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 12)(random);
        std::vector<double> weights(count);
        std::generate(weights.begin(), weights.end(), [&] { return randomWeight(random); });
        const double start = unit(random) * 1440 - 720;
        const double sweep = unit(random) * 400;
        const double gap = unit(random) < 0.1 ? -1.0 : unit(random) * 20;
        const double minimumSpan = unit(random) < 0.1 ? -1.0 : unit(random) * 60;

        const Spans spans = ArcGaugeLayout::spans(weights, start, sweep, gap, minimumSpan);
        ASSERT_EQ(spans.size(), count);
        const double segmentGap = std::max(gap, 0.0);
        const double available = std::max(0.0, sweep - static_cast<double>(count - 1) * segmentGap);
        const double minimum = std::min(std::max(minimumSpan, 0.0), available / static_cast<double>(count));
        const double tolerance = 1e-9 * (1 + std::abs(start) + sweep);

        EXPECT_EQ(spans.front().startDegrees, start);
        for (std::size_t i = 0; i + 1 < count; ++i) {
            EXPECT_EQ(spans[i + 1].startDegrees, spans[i].endDegrees + segmentGap) << i;
        }
        if (available > 0) {
            EXPECT_EQ(spans.back().endDegrees, start + sweep);
        }
        double total = 0;
        for (const Span& span : spans) {
            EXPECT_GE(span.width(), minimum - tolerance);
            total += span.width();
        }
        EXPECT_NEAR(total, available, tolerance);

        const auto largest = std::max_element(weights.begin(), weights.end());
        if (*largest <= 0 || spans[largest - weights.begin()].width() <= minimum + tolerance) {
            continue;  // equal shares, or every segment at the minimum: no proportions to keep
        }
        const double perWeight = spans[largest - weights.begin()].width();
        for (std::size_t i = 0; i < count; ++i) {
            const double share = std::max(weights[i], 0.0) / *largest;
            if (spans[i].width() > minimum + tolerance) {
                EXPECT_NEAR(spans[i].width(), share * perWeight, tolerance) << i;
            } else {
                EXPECT_LE(share * perWeight, minimum + tolerance) << i;
            }
        }
    }
}

}  // namespace
}  // namespace outlayer
