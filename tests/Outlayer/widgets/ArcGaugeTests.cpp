/*
 * Renders ArcGauge in light and dark looks and probes pixels at clock angles. The probes check the
 * coloured spans of the half-ring band, the seams between them, how tiny shares are lifted, the
 * switch to squares when marks crowd, the fallback colour for ids without one, and where the
 * middle view is placed. Content comes from breakdownContent, and every probe point is computed
 * through Angles, so expected positions share the gauge's angle convention. Some probes follow the
 * marks that geometryFor reports instead of fixed numbers.
 */
#include "Outlayer/widgets/ArcGauge.h"

#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/HeroAmount.h"
#include "Outlayer/widgets/HueSlotPalette.h"
#include "Outlayer/widgets/PlainText.h"

#include "WidgetRendering.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outlayer {
namespace {

using testing::Look;
using testing::pixelAt;
using testing::sameColor;

// The breakdown's way of filling the gauge: ids "0", "1", … coloured by their hue slots.
ArcGauge::Content breakdownContent(const std::vector<double>& values) {
    ArcGauge::Content content;
    for (std::size_t i = 0; i < values.size(); ++i) {
        content.markIDs.push_back(std::to_string(i));
        content.colors.domain.push_back(std::to_string(i));
        content.colors.range.push_back(HueSlotPalette::paletteColor(static_cast<std::int64_t>(i)));
    }
    // A bandRatio of 0.2 makes the band a fifth of the radius, 30 of 150 for a 300×150 gauge,
    // hence the 120 and 150 edges probed below; seamPoints gives the width of the gap between
    // spans.
    content.values = values;
    content.bandRatio = 0.2;
    content.seamPoints = 3;
    return content;
}

// Radius 135 is halfway through that band, and (150, 150) is the middle of the bottom edge of a
// 300×150 image, where the gauge is open.
QPointF onMiddleLine(double clockDegrees) {
    return Angles::pointOnCircle({150, 150}, 135, clockDegrees);
}

TEST(ArcGauge, SpansOfTheThreeHundredByOneFiftyExampleShowTheirColoursWithSeamsBetween) {
    for (const Look look : {Look::light, Look::dark}) {
        SCOPED_TRACE(testing::lookName(look));
        ArcGauge gauge(breakdownContent({50, 30, 20}));
        const QImage image = testing::render(gauge, {300, 150}, look);
        // Background colour for the look; seams, the hole and everything outside the band must
        // show it.
        const QColor window = testing::paletteFor(look).color(QPalette::Window);
        // Spans 270°–358.7268°, 360°–413.2361° and 414.5093°–450°.
        EXPECT_TRUE(sameColor(pixelAt(image, onMiddleLine(314.3634)), HueSlotPalette::paletteColor(0)));
        EXPECT_TRUE(sameColor(pixelAt(image, onMiddleLine(386.6180)), HueSlotPalette::paletteColor(1)));
        EXPECT_TRUE(sameColor(pixelAt(image, onMiddleLine(432.2546)), HueSlotPalette::paletteColor(2)));
        // The band's inner and outer edges: 120 and 150 from the centre.
        EXPECT_TRUE(sameColor(pixelAt(image, Angles::pointOnCircle({150, 150}, 122, 0)), HueSlotPalette::paletteColor(1)));
        EXPECT_TRUE(sameColor(pixelAt(image, Angles::pointOnCircle({150, 150}, 148, 0)), HueSlotPalette::paletteColor(1)));
        EXPECT_TRUE(sameColor(pixelAt(image, Angles::pointOnCircle({150, 150}, 117, 0)), window));
        // The 3-point seams at 359.3634° and 413.8727°.
        EXPECT_TRUE(sameColor(pixelAt(image, onMiddleLine(359.3634)), window, 12));
        EXPECT_TRUE(sameColor(pixelAt(image, onMiddleLine(413.8727)), window, 12));
        // Open at the bottom, the hole empty.
        EXPECT_TRUE(sameColor(pixelAt(image, {150, 100}), window));
        testing::keepPng(image, QStringLiteral("ArcGauge-spans-%1").arg(QLatin1String(testing::lookName(look))));
    }
}

TEST(ArcGauge, TinySharesStayVisibleAndCrowdedOnesBecomeSquares) {
    // Shares of 2 and 1 in 100 would be only about 3.5° and 1.8°. Each is lifted to a band's
    // thickness of 30 points, which at radius 135 is 30/135 rad ≈ 12.7324°, the width of both
    // spans given below.
    ArcGauge lifted(breakdownContent({97, 2, 1}));
    const QImage liftedImage = testing::render(lifted, {300, 150}, Look::light);
    // 423.2620°–435.9944° and 437.2676°–450°: a band's thickness each.
    EXPECT_TRUE(sameColor(pixelAt(liftedImage, onMiddleLine(429.6282)), HueSlotPalette::paletteColor(1)));
    EXPECT_TRUE(sameColor(pixelAt(liftedImage, onMiddleLine(443.6338)), HueSlotPalette::paletteColor(2)));

    // A hundred equal shares are too narrow for spans, so every mark is drawn as a square.
    ArcGauge crowded(breakdownContent(std::vector<double>(100, 1)));
    const ArcGaugeGeometry geometry = crowded.geometryFor(QSizeF(300, 150));
    const QImage crowdedImage = testing::render(crowded, {300, 150}, Look::light);
    for (const ArcGaugeGeometry::Mark& mark : geometry.marks) {
        EXPECT_EQ(mark.shape, ArcGaugeGeometry::Mark::Shape::square);
    }
    // Band-wide squares about 4 points apart overlap, each drawn over the one before: the last shows
    // whole; the one at the top only in the strip left of the next (its left edge, 15 from its centre).
    const ArcGaugeGeometry::Mark& last = geometry.marks.back();
    EXPECT_TRUE(sameColor(pixelAt(crowdedImage, {last.centerX, last.centerY}), HueSlotPalette::paletteColor(99)));
    // Finds the mark whose middle is nearest 360°, the top of the dial.
    std::size_t top = 0;
    for (std::size_t i = 0; i < geometry.marks.size(); ++i) {
        if (std::abs(geometry.marks[i].middleDegrees - 360) < std::abs(geometry.marks[top].middleDegrees - 360)) {
            top = i;
        }
    }
    const ArcGaugeGeometry::Mark& atTop = geometry.marks[top];
    // Distance to the next square's centre. A probe half of it to the right of this square's left
    // edge (centre − 15) stays short of the next square, so nothing drawn later covers it.
    const double step = geometry.marks[top + 1].centerX - atTop.centerX;
    ASSERT_GT(step, 1);
    EXPECT_TRUE(sameColor(pixelAt(crowdedImage, {atTop.centerX - 15 + step / 2, atTop.centerY}),
                          HueSlotPalette::paletteColor(static_cast<std::int64_t>(top))));
    // 18 below the top square's centre is past its lower edge at 15 and, about 117 from the gauge
    // centre, inside the 120 inner edge, so the window shows.
    EXPECT_TRUE(sameColor(pixelAt(crowdedImage, {atTop.centerX, atTop.centerY + 18}),
                          testing::paletteFor(Look::light).color(QPalette::Window)));
    testing::keepPng(crowdedImage, QStringLiteral("ArcGauge-squares-light"));
}

// Two ways to lack a colour: an id missing from the domain, and an id in the domain whose range
// entry is gone. Both must be drawn in the secondary foreground.
TEST(ArcGauge, AnIdOutsideTheColourTableIsDrawnInTheSecondaryColour) {
    ArcGauge::Content content = breakdownContent({1, 1, 1});
    content.markIDs[0] = "unknown";
    content.colors.range.pop_back();  // "2" has no colour any more
    ArcGauge gauge(content);
    const QImage image = testing::render(gauge, {300, 150}, Look::light);
    const QPalette palette = testing::paletteFor(Look::light);
    // The secondary colour is composited over the window colour, as it appears once painted.
    const QColor secondary = testing::over(foregroundColor(Foreground::secondary, palette), palette.color(QPalette::Window));
    const ArcGaugeGeometry geometry = gauge.geometryFor(QSizeF(300, 150));
    // Probes follow the gauge's own span middles from geometryFor rather than fixed angles.
    const auto middleOf = [&](std::size_t i) { return onMiddleLine(geometry.marks[i].middleDegrees); };
    EXPECT_TRUE(sameColor(pixelAt(image, middleOf(0)), secondary));
    EXPECT_TRUE(sameColor(pixelAt(image, middleOf(1)), HueSlotPalette::paletteColor(1)));
    EXPECT_TRUE(sameColor(pixelAt(image, middleOf(2)), secondary));
}

// The middle view is reparented to the gauge and centred above the centre within the chord.
// Replacing it deletes the old view, and a band ratio of 0 leaves only the view drawn.
TEST(ArcGauge, TheMiddleViewIsCentredAboveTheCentreWithinTheChord) {
    ArcGauge gauge(breakdownContent({1, 2}));
    auto* wide = PlainText::label(QString(200, QLatin1Char('W')));
    gauge.resize(300, 150);
    gauge.show();
    gauge.setLabel(wide);
    EXPECT_EQ(wide->parentWidget(), &gauge);
    // A view wider than the room is cut to 228 with its middle at y 114, 36 above the centre;
    // 2·√(120² − 36²) ≈ 228.9, the inner edge's chord at that height.
    EXPECT_EQ(wide->width(), 228);
    EXPECT_NEAR(wide->geometry().center().x(), 150, 1);
    EXPECT_NEAR(wide->y() + wide->height() / 2.0, 114, 1);

    // A small view keeps its own width, and follows the gauge when it is resized to a square.
    auto* small = PlainText::label(QStringLiteral("$12"));
    QPointer<QWidget> replaced = wide;
    gauge.setLabel(small);
    // QPointer turns null when its widget is deleted, so this shows setLabel destroyed the view it
    // replaced.
    EXPECT_TRUE(replaced.isNull());
    // After the resize to a square, the small view keeps its size hint's width and moves with the
    // gauge.
    gauge.resize(200, 200);
    EXPECT_EQ(small->width(), small->sizeHint().width());
    EXPECT_NEAR(small->y() + small->height() / 2.0, 50 + 100 - 24, 1);

    // A band of nothing draws no span at all, only the middle view.
    ArcGauge::Content bare = breakdownContent({1, 2});
    // With a zero band ratio no span is drawn, so even probes 149.5 from the centre find the
    // window colour.
    bare.bandRatio = 0;
    gauge.setContent(bare);
    gauge.setLabel(nullptr);
    const QImage image = testing::render(gauge, {300, 150}, Look::light);
    const QColor window = testing::paletteFor(Look::light).color(QPalette::Window);
    for (const double clock : {280.0, 360.0, 440.0}) {
        EXPECT_TRUE(sameColor(pixelAt(image, Angles::pointOnCircle({150, 150}, 149.5, clock)), window));
    }
    // A zero size yields no marks at all.
    EXPECT_TRUE(gauge.geometryFor(QSizeF(0, 0)).marks.empty());
}

// Renders a six-share breakdown with an amount and a caption stacked in the middle, in both looks.
// It only checks that each PNG was kept.
TEST(ArcGauge, PngForReview) {
    for (const Look look : {Look::light, Look::dark}) {
        ArcGauge gauge(breakdownContent({420.5, 230, 120, 40, 6, 1.5}));
        auto* middle = new QWidget;
        auto* column = new QVBoxLayout(middle);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(new HeroAmount({818.0, 30, "USD", "en-US"}), 0, Qt::AlignHCenter);
        column->addWidget(PlainText::label(QStringLiteral("6 lines")), 0, Qt::AlignHCenter);
        gauge.setLabel(middle);
        const QImage image = testing::render(gauge, {300, 150}, look);
        EXPECT_TRUE(testing::keepPng(image, QStringLiteral("ArcGauge-%1").arg(QLatin1String(testing::lookName(look)))));
    }
}

}  // namespace
}  // namespace outlayer
