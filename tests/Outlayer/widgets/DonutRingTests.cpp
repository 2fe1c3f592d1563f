/*
 * Tests the donut ring by rendering it and sampling pixels at known angles and radii. The
 * ringContent helper fills the ring the way the spending donut does. Sorted ids pick palette slots
 * from their first letter, and "__other__" gets the neutral colour. The tests check slice colours
 * and seams, the empty hole and corners, a lone slice, centring in a wide space, and blank output
 * for zero or empty values. They also check the secondary colour for an id the colour table lacks,
 * and that mouse events pass through.
 */
#include "Outlayer/widgets/DonutRing.h"

#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/HueSlotPalette.h"

#include "WidgetRendering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outlayer {
namespace {

using testing::Look;
using testing::pixelAt;
using testing::sameColor;

// The spending donut's way of filling the ring: the colour domain is the ids sorted.
DonutRing::Content ringContent(const std::vector<std::pair<std::string, double>>& slices, Look look) {
    // markIDs and values keep the given order, which is the drawing order.
    DonutRing::Content content;
    for (const auto& [id, value] : slices) {
        content.markIDs.push_back(id);
        content.values.push_back(value);
    }
    // The colour domain is a sorted copy of the ids, so slot choice does not depend on drawing
    // order.
    content.colors.domain = content.markIDs;
    std::sort(content.colors.domain.begin(), content.colors.domain.end());
    for (const std::string& id : content.colors.domain) {
        // An id's slot is its first letter's distance from 'a': "a" is 0 and "c" is 2. Every other
        // id must therefore be non-empty. The neutral colour depends on the look.
        content.colors.range.push_back(id == "__other__" ? HueSlotPalette::neutralColor(
                                                               look == Look::dark ? Appearance::dark : Appearance::light)
                                                         : HueSlotPalette::paletteColor(id[0] - 'a'));
    }
    return content;
}

// The middle of the band, 204 × 222 ring: centre (102, 111), radii 102 and 63.24.
QPointF inBand(double clock) {
    // The radius is the middle of the band, (102 + 63.24) / 2 = 82.62.
    return Angles::pointOnCircle({102, 111}, (102 + 63.24) / 2, clock);
}

TEST(DonutRing, SlicesShowTheirColoursAtTheirMiddlesWithSeamsBetween) {
    for (const Look look : {Look::light, Look::dark}) {
        SCOPED_TRACE(testing::lookName(look));
        // Sorted ids give "a" slot 0, "b" slot 1, "c" slot 2, whatever the drawing order.
        DonutRing ring(ringContent({{"b", 30}, {"c", 60}, {"a", 10}}, look));
        const QImage image = testing::render(ring, {204, 222}, look);
        const QColor window = testing::paletteFor(look).color(QPalette::Window);
        // Sectors 0°–108°, 108°–324° and 324°–360°.
        EXPECT_TRUE(sameColor(pixelAt(image, inBand(54)), HueSlotPalette::paletteColor(1)));
        EXPECT_TRUE(sameColor(pixelAt(image, inBand(216)), HueSlotPalette::paletteColor(2)));
        EXPECT_TRUE(sameColor(pixelAt(image, inBand(342)), HueSlotPalette::paletteColor(0)));
        // Near the edges of the band, still the slice.
        EXPECT_TRUE(sameColor(pixelAt(image, Angles::pointOnCircle({102, 111}, 100.5, 216)), HueSlotPalette::paletteColor(2)));
        EXPECT_TRUE(sameColor(pixelAt(image, Angles::pointOnCircle({102, 111}, 65, 216)), HueSlotPalette::paletteColor(2)));
        // The seams, 3 wide, at 0°, 108° and 324°; the hole and the corners are empty.
        for (const double seam : {0.0, 108.0, 324.0}) {
            SCOPED_TRACE(seam);
            // The seam test allows a tolerance of 12 because seam edges are antialiased.
            EXPECT_TRUE(sameColor(pixelAt(image, inBand(seam)), window, 12));
        }
        EXPECT_TRUE(sameColor(pixelAt(image, {102, 111}), window));
        // Radius 60 is inside the inner radius of 63.24, so the hole must show the window colour.
        EXPECT_TRUE(sameColor(pixelAt(image, Angles::pointOnCircle({102, 111}, 60, 54)), window));
        EXPECT_TRUE(sameColor(pixelAt(image, {2, 2}), window));
        testing::keepPng(image, QStringLiteral("DonutRing-example-%1").arg(QLatin1String(testing::lookName(look))));
    }
}

TEST(DonutRing, OneSliceKeepsItsSeamAtTheTopAndAFlatSpaceCentresTheRing) {
    // A lone slice still gets its seam at 0°, while 5° and 180° show its colour.
    DonutRing whole(ringContent({{"a", 5}}, Look::light));
    const QImage image = testing::render(whole, {204, 222}, Look::light);
    const QColor window = testing::paletteFor(Look::light).color(QPalette::Window);
    EXPECT_TRUE(sameColor(pixelAt(image, inBand(0)), window, 12));
    EXPECT_TRUE(sameColor(pixelAt(image, inBand(5)), HueSlotPalette::paletteColor(0)));
    EXPECT_TRUE(sameColor(pixelAt(image, inBand(180)), HueSlotPalette::paletteColor(0)));

    DonutRing flat(ringContent({{"a", 1}, {"b", 1}}, Look::light));
    // In a 440×100 space the ring sits centred at (220, 50). Points at radius 40 show the two
    // equal halves at 90° and 270°, while x = 100 and x = 340, 120 from the centre, show only the
    // window.
    const QImage wide = testing::render(flat, {440, 100}, Look::light);
    EXPECT_TRUE(sameColor(pixelAt(wide, Angles::pointOnCircle({220, 50}, 40, 90)), HueSlotPalette::paletteColor(0)));
    EXPECT_TRUE(sameColor(pixelAt(wide, Angles::pointOnCircle({220, 50}, 40, 270)), HueSlotPalette::paletteColor(1)));
    EXPECT_TRUE(sameColor(pixelAt(wide, {100, 50}), window));
    EXPECT_TRUE(sameColor(pixelAt(wide, {340, 50}), window));
}

TEST(DonutRing, DrawsNothingWithoutRoomOrShares) {
    const QColor window = testing::paletteFor(Look::light).color(QPalette::Window);
    // A tolerance of 0 means any pixel differing from the window colour fails the check.
    const auto blank = [&](const QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!sameColor(image.pixelColor(x, y), window, 0)) {
                    return false;
                }
            }
        }
        return true;
    };
    // With all values zero there are no shares, so nothing may be painted.
    DonutRing zeros(ringContent({{"a", 0}, {"b", 0}}, Look::light));
    EXPECT_TRUE(blank(testing::render(zeros, {100, 100}, Look::light)));
    DonutRing empty(ringContent({}, Look::light));
    EXPECT_TRUE(blank(testing::render(empty, {100, 100}, Look::light)));
    // A zero-size ring paints without complaint.
    DonutRing tiny(ringContent({{"a", 1}}, Look::light));
    // A ring resized to 0×0 must grab as either a null or an empty image.
    tiny.resize(0, 0);
    EXPECT_TRUE(tiny.grab().isNull() || tiny.grab().size().isEmpty());
}

TEST(DonutRing, AnIdOutsideTheColourTableIsSecondaryAndThePointerGoesThrough) {
    DonutRing::Content content = ringContent({{"a", 1}, {"b", 1}}, Look::light);
    // The domain is narrowed to "a" while the range still holds two colours. Slice b, drawn over
    // 180°–360°, then has no domain entry and must show the secondary colour over the window.
    content.colors.domain = {"a"};
    DonutRing ring(content);
    EXPECT_TRUE(ring.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage image = testing::render(ring, {204, 222}, Look::light);
    const QPalette palette = testing::paletteFor(Look::light);
    EXPECT_TRUE(sameColor(pixelAt(image, inBand(90)), HueSlotPalette::paletteColor(0)));
    EXPECT_TRUE(sameColor(pixelAt(image, inBand(270)),
                          testing::over(foregroundColor(Foreground::secondary, palette), palette.color(QPalette::Window))));
}

TEST(DonutRing, PngForReview) {
    for (const Look look : {Look::light, Look::dark}) {
        // Six slices, including "__other__" in its neutral colour, are rendered only to save PNGs
        // for each look.
        DonutRing ring(ringContent({{"a", 420}, {"b", 260}, {"c", 120}, {"d", 60}, {"e", 25}, {"__other__", 40}}, look));
        const QImage image = testing::render(ring, {204, 222}, look);
        EXPECT_TRUE(testing::keepPng(image, QStringLiteral("DonutRing-%1").arg(QLatin1String(testing::lookName(look)))));
    }
}

}  // namespace
}  // namespace outlayer
