/*
 * Tests three limit widgets: LimitArcsView, SpendLimitBarView and LimitStripView. limitAt, segment
 * and donutContent build inputs that share a fixed 500 USD limit and a donut centred in a 240×240
 * image. The arc tests first check the pure geometry from the static arcs function, then render
 * the view in both looks. They sample pixels at points from Angles::pointOnCircle and compare them
 * with NamedColors for that look's palette. The bar and strip tests check the clamped fill, the
 * captions, the not-counted line and the symbol, name and label of each row.
 */
#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/LimitArcsView.h"
#include "Outlayer/widgets/LimitStripView.h"
#include "Outlayer/widgets/NamedColors.h"
#include "Outlayer/widgets/SpendLimitBarView.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolView.h"

#include "OutlayerKit/money/Formatters.h"

#include "WidgetRendering.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace outlayer {
namespace {

using testing::Look;

// Only the percent, the level and the not-counted amounts vary between tests, so every caption
// reads against the same $500.00 limit.
SpendLimit limitAt(std::int64_t percent, SpendLevel level, CurrencyMap notCounted = {}) {
    SpendLimit limit;
    limit.amount = 500;
    limit.currency = "USD";
    limit.percent = percent;
    limit.level = level;
    limit.notCounted = std::move(notCounted);
    return limit;
}

Segment segment(std::string id, double start, double end, std::optional<SpendLimit> limit) {
    Segment result;
    result.id = std::move(id);
    result.startDegrees = start;
    result.endDegrees = end;
    // The mid value comes from Segment::midOf instead of being passed in, so each slice's middle
    // follows the view's own rule.
    result.mid = Segment::midOf(start, end);
    result.limit = std::move(limit);
    return result;
}

// The spending donut's values: outer radius 102, the ring's inner edge at 0.62 of it.
LimitArcsView::Content donutContent(std::vector<Segment> segments, std::optional<std::string> hovered = std::nullopt) {
    // The centre (120, 120) is the middle of the 240×240 renders below. The inner edge is 0.62 ×
    // 102 = 63.24.
    return LimitArcsView::Content{std::move(segments), QPointF(120, 120), 0.62 * 102, std::move(hovered), 3, 3};
}

TEST(LimitArcsView, ArcsRunInsideTheRingAndEndAtTheSharePastTheInset) {
    // The arcs run 4.5 inside the ring's inner edge at 63.24. endInset is a length along the arc,
    // not an angle.
    EXPECT_NEAR(LimitArcsView::arcRadius(donutContent({})), 58.74, 1e-9);
    EXPECT_DOUBLE_EQ(LimitArcsView::endInset(donutContent({})), 4);
    // delta is the 4-unit inset turned into degrees on the arc radius: 4 / 58.74 rad ≈ 3.9017°.
    const double delta = 3.9017;
    struct Case {
        std::int64_t percent;
        std::optional<double> end;
    };
    // An arc starts delta after the slice's start and covers the percent of what is left after
    // both insets. For example, 1% ends at delta + 0.01 × (108 − 2·delta). 50% ends at exactly 54.
    // Any percent above 100 stops at 108 − delta. Zero and negative percents give no arc.
    const std::vector<Case> cases{{50, 54.0}, {100, 108 - delta}, {250, 108 - delta}, {1, delta + 0.01 * (108 - 2 * delta)},
                                  {0, std::nullopt}, {-20, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        const auto arcs = LimitArcsView::arcs(donutContent({segment("a", 0, 108, limitAt(c.percent, SpendLevel::ok))}));
        if (!c.end) {
            EXPECT_TRUE(arcs.empty());
            continue;
        }
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_NEAR(arcs[0].startDegrees, delta, 1e-4);
        EXPECT_NEAR(arcs[0].endDegrees, *c.end, 1e-4);
    }
    // Narrower than twice the inset angle: never an arc. No limit: nothing.
    EXPECT_TRUE(LimitArcsView::arcs(donutContent({segment("a", 10, 17.8, limitAt(100, SpendLevel::ok))})).empty());
    EXPECT_EQ(LimitArcsView::arcs(donutContent({segment("a", 10, 17.81, limitAt(100, SpendLevel::ok))})).size(), 1u);
    EXPECT_TRUE(LimitArcsView::arcs(donutContent({segment("a", 0, 180, std::nullopt)})).empty());
}

TEST(LimitArcsView, AHoveredSliceDimsTheOtherArcsAndLevelsGiveTheTint) {
    const std::vector<Segment> segments{segment("a", 0, 120, limitAt(80, SpendLevel::warning)),
                                        segment("b", 120, 240, limitAt(120, SpendLevel::critical)),
                                        segment("c", 240, 360, limitAt(30, SpendLevel::ok))};
    // Hovering "b" dims the other arcs to 0.35. An id that matches no slice dims every arc. With
    // nothing hovered, all arcs stay at full opacity.
    for (const auto& [hovered, opacities] : std::vector<std::pair<std::optional<std::string>, std::vector<double>>>{
             {std::nullopt, {1, 1, 1}}, {"b", {0.35, 1, 0.35}}, {"zzz", {0.35, 0.35, 0.35}}}) {
        const auto arcs = LimitArcsView::arcs(donutContent(segments, hovered));
        ASSERT_EQ(arcs.size(), 3u);
        for (std::size_t i = 0; i < arcs.size(); ++i) {
            EXPECT_DOUBLE_EQ(arcs[i].opacity, opacities[i]) << i;
        }
        // The tint follows the level whatever is hovered: warning gives orange, critical red and
        // ok secondary.
        EXPECT_EQ(arcs[0].tint, NamedColor::orange);
        EXPECT_EQ(arcs[1].tint, NamedColor::red);
        EXPECT_EQ(arcs[2].tint, NamedColor::secondary);
    }
}

TEST(LimitArcsView, DrawsTheArcWhereTheNumbersSayAndLetsThePointerThrough) {
    for (const Look look : {Look::light, Look::dark}) {
        LimitArcsView view;
        view.setContent(donutContent({segment("a", 0, 108, limitAt(100, SpendLevel::critical)),
                                      segment("b", 108, 360, limitAt(50, SpendLevel::warning))}));
        const QImage image = testing::render(view, QSize(240, 240), look);
        testing::keepPng(image, QStringLiteral("LimitArcsView-%1").arg(QString::fromLatin1(testing::lookName(look))));
        const QPalette palette = testing::paletteFor(look);
        const QPointF center(120, 120);
        // Angle 54 is the middle of the first slice, which is filled to 100% at the critical
        // level.
        EXPECT_TRUE(testing::sameColor(testing::pixelAt(image, Angles::pointOnCircle(center, 58.74, 54)),
                                       NamedColors::color(NamedColor::red, palette), 8));
        // Past the filled half of the second slice: nothing drawn.
        const double secondFillEnd = LimitArcsView::arcs(view.content())[1].endDegrees;
        EXPECT_TRUE(testing::sameColor(testing::pixelAt(image, Angles::pointOnCircle(center, 58.74, secondFillEnd + 20)),
                                       palette.color(QPalette::Window)));
        EXPECT_TRUE(testing::sameColor(testing::pixelAt(image, Angles::pointOnCircle(center, 58.74, secondFillEnd - 20)),
                                       NamedColors::color(NamedColor::orange, palette), 8));
        // The overlay must take no mouse events, so the pointer reaches whatever lies under it.
        EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

TEST(SpendLimitBarView, FillFollowsTheClampedPercentAndTheCaptionKeepsTheRealOne) {
    // The percent is clamped to 0..100 and applied to the width, so 40 gives 80 of 200 and 130
    // gives the full 200.
    for (const auto& [percent, width] : std::vector<std::pair<std::int64_t, double>>{
             {-5, 0}, {0, 0}, {40, 80}, {100, 200}, {130, 200}}) {
        EXPECT_DOUBLE_EQ(SpendLimitBarView::fillWidth(percent, 200), width) << percent;
    }
    SpendLimitBarView over(limitAt(130, SpendLevel::critical), "en-US");
    // The fill is clamped, but the caption keeps the real 130, and the critical level turns the
    // caption red.
    EXPECT_EQ(over.caption().text(), QStringLiteral(u"of $500.00 limit \u00B7 130% over"));
    EXPECT_EQ(over.caption().color(), NamedColor::red);
    EXPECT_EQ(over.notCounted(), nullptr);
    // A not-counted line appears only when some currency has a nonzero amount, so a map holding
    // only zeros gives none.
    SpendLimitBarView zeros(limitAt(10, SpendLevel::ok, {{"EUR", 0}}), "en-US");
    EXPECT_EQ(zeros.notCounted(), nullptr);
    SpendLimitBarView counted(limitAt(10, SpendLevel::ok, {{"GBP", 3}, {"EUR", 2}, {"JPY", 0}}), "en-US");
    ASSERT_NE(counted.notCounted(), nullptr);
    // EUR comes before GBP even though it is given second, the zero JPY entry is left out, and the
    // entries are joined with a middle dot.
    EXPECT_EQ(counted.notCounted()->text(),
              QString::fromUtf8(Formatters::money(2, "EUR", "en-US") + " \xC2\xB7 " + Formatters::money(3, "GBP", "en-US") +
                                " not counted"));
}

TEST(SpendLimitBarView, DrawsTheTrackAndTheFillInTheLevelsTint) {
    for (const Look look : {Look::light, Look::dark}) {
        SpendLimitBarView bar(limitAt(85, SpendLevel::warning, {{"EUR", 2.5}}), "en-US");
        const QImage image = testing::render(bar, QSize(200, bar.sizeHint().height()), look);
        testing::keepPng(image, QStringLiteral("SpendLimitBarView-%1").arg(QString::fromLatin1(testing::lookName(look))));
        const QPalette palette = testing::paletteFor(look);
        // At 85% of 200 the fill ends at x = 170. So x = 100 is on the orange fill, and x = 190 is
        // on the track, which is secondary at 20% alpha over the window colour.
        EXPECT_TRUE(testing::sameColor(testing::pixelAt(image, QPointF(100, 1.5)), NamedColors::color(NamedColor::orange, palette)));
        QColor track = NamedColors::color(NamedColor::secondary, palette);
        track.setAlphaF(track.alphaF() * 0.2F);
        EXPECT_TRUE(testing::sameColor(testing::pixelAt(image, QPointF(190, 1.5)),
                                       testing::over(track, palette.color(QPalette::Window))));
    }
}

TEST(LimitStripView, RowsNameTheServiceOrTheCardAndCarryTheLevelsLook) {
    // The first card has an instance key that matches the service below, so its row takes the
    // service's display name. The second card has an empty key, so its row falls back to the
    // card's own name.
    LimitCard named{"aws", "prod", "AWS card", SpendLevel::critical, 120};
    LimitCard unnamed{"gcp", "", "Google Cloud", SpendLevel::ok, 40};
    ServiceItem aws;
    aws.id = "aws:prod";
    aws.providerID = "aws";
    aws.displayName = "AWS \xC2\xB7 Production";
    for (const Look look : {Look::light, Look::dark}) {
        // The looped renders only keep images for both looks; the row checks run once, on a strip
        // that is not rendered.
        LimitStripView strip({named, unnamed}, {aws});
        const QImage image = testing::render(strip, QSize(300, strip.sizeHint().height()), look);
        testing::keepPng(image, QStringLiteral("LimitStripView-%1").arg(QString::fromLatin1(testing::lookName(look))));
    }
    LimitStripView strip({named, unnamed}, {aws});
    struct Row {
        const char* key;
        QString name;
        QString label;
        std::string symbol;
        NamedColor tint;
    };
    const std::vector<Row> rows{
        {"aws:prod", QStringLiteral(u"AWS \u00B7 Production"), QStringLiteral("over limit, 120%"),
         "exclamationmark.octagon.fill", NamedColor::red},
        {"gcp", QStringLiteral("Google Cloud"), QStringLiteral(" limit, 40%"), "gauge.with.dots.needle.67percent",
         NamedColor::secondary},
    };
    for (const Row& row : rows) {
        // Each row is a child widget whose object name is the service id for a matched card, or
        // the provider id otherwise.
        auto* widget = strip.findChild<QWidget*>(QString::fromLatin1(row.key));
        ASSERT_NE(widget, nullptr) << row.key;
        const auto labels = widget->findChildren<StyledLabel*>();
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(labels[0]->text(), row.name);
        EXPECT_EQ(labels[1]->text(), row.label);
        const auto* symbol = widget->findChild<SymbolView*>();
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->name(), row.symbol);
        EXPECT_EQ(symbol->color(), row.tint);
    }
}

}  // namespace
}  // namespace outlayer
