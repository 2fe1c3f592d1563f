/*
 * Checks how HueSlotPalette turns a slot number into a colour, how it darkens colours, and which
 * neutral colour it gives each appearance. The first test walks slots through the 14-entry
 * palette. The slot modulo 14 picks the entry, and each full turn past the palette multiplies the
 * components by 0.72. The second test checks that darkened scales the sRGB components by one minus
 * the amount, clamped, and keeps alpha. Both tests compare results through expectColor, which also
 * requires the returned colour to be in the RGB spec.
 */
#include "Outlayer/widgets/HueSlotPalette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace outlayer {
namespace {

// Components as fractions, compared to within a sixteen-bit step.
void expectColor(const QColor& actual, double red, double green, double blue, double alpha = 1) {
    // redF and the other accessors convert a colour from any spec, so only this line requires the
    // result to be held as RGB.
    EXPECT_EQ(actual.spec(), QColor::Rgb);
    // 2e-5 is a little more than one sixteen-bit step, 1/65535 ≈ 1.53e-5.
    EXPECT_NEAR(actual.redF(), red, 2e-5);
    EXPECT_NEAR(actual.greenF(), green, 2e-5);
    EXPECT_NEAR(actual.blueF(), blue, 2e-5);
    EXPECT_NEAR(actual.alphaF(), alpha, 2e-5);
}

TEST(HueSlotPalette, SlotsPickAColourAndDarkenPerFullTurn) {
    struct Case {
        std::int64_t slot;
        unsigned rgb;
        double factor;
    };
    // Slot 29 is two full turns plus one, so it gives entry 1 at 0.72 × 0.72 = 0.5184. Slot 42 is
    // three turns, so it gives entry 0 at 0.72³. Slot 14 is the first slot that is darkened.
    const std::vector<Case> cases{
        {0, 0x4F86F7, 1},
        {1, 0x46B36B, 1},
        {7, 0x6C7BE0, 1},
        {13, 0x7A8CA0, 1},
        {14, 0x4F86F7, 0.72},
        {27, 0x7A8CA0, 0.72},
        {29, 0x46B36B, 0.5184},
        {42, 0x4F86F7, 0.72 * 0.72 * 0.72},
        // Negative slots wrap around the palette and are never darkened.
        {-1, 0x7A8CA0, 1},
        {-14, 0x4F86F7, 1},
        {-15, 0x7A8CA0, 1},
        {std::numeric_limits<std::int64_t>::min(), 0, 1},
        // Far past the palette everything is black.
        {std::numeric_limits<std::int64_t>::max(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const QColor color = HueSlotPalette::paletteColor(c.slot);
        // The int64 minimum has no positive counterpart, so this case leaves open which entry is
        // expected and skips the component check.
        if (c.slot == std::numeric_limits<std::int64_t>::min()) {
            // Only that it is one of the palette's colours, found without leaving the table.
            bool found = false;
            for (const QColor& entry : HueSlotPalette::palette()) {
                found = found || entry == color;
            }
            EXPECT_TRUE(found);
            continue;
        }
        // Each byte is shifted out of the hex value and scaled. For example, 0x4F at factor 0.72
        // gives a red of 79/255 × 0.72 ≈ 0.2231.
        expectColor(color, ((c.rgb >> 16) & 0xFF) / 255.0 * c.factor, ((c.rgb >> 8) & 0xFF) / 255.0 * c.factor,
                    (c.rgb & 0xFF) / 255.0 * c.factor);
    }
    EXPECT_EQ(HueSlotPalette::firstColor(), QColor(0x4F, 0x86, 0xF7));
    // A size of 14 is what makes slot 14 the first darkened slot and slot −14 land back on entry
    // 0.
    EXPECT_EQ(HueSlotPalette::palette().size(), 14u);
}

TEST(HueSlotPalette, DarkeningScalesTheSRGBComponentsAndKeepsAlpha) {
    // An alpha of 0.3 shows that darkening leaves alpha alone while the three colour components
    // are scaled.
    const QColor translucent = QColor::fromRgbF(0.8f, 0.4f, 0.2f, 0.3f);
    struct Case {
        double amount;
        double factor;
    };
    // The factor is one minus the amount, clamped to [0, 1]. So 0.25 gives 0.75, 7 gives 0, −0.5
    // gives 1, and NaN is treated as no darkening.
    const std::vector<Case> cases{
        {0, 1},
        {0.25, 0.75},
        {1, 0},
        {7, 0},
        {-0.5, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        expectColor(HueSlotPalette::darkened(translucent, c.amount), 0.8 * c.factor, 0.4 * c.factor, 0.2 * c.factor, 0.3);
    }
    // A colour given another way is converted to sRGB first.
    const QColor hsv = QColor::fromHsvF(0.0f, 1.0f, 1.0f);
    // Hue 0 at full saturation and value is pure red, (1, 0, 0) in sRGB, and darkening by 0.5
    // halves it to 0.5.
    expectColor(HueSlotPalette::darkened(hsv, 0.5), 0.5, 0, 0);
}

TEST(HueSlotPalette, NeutralColourFollowsTheAppearance) {
    EXPECT_EQ(HueSlotPalette::neutralColor(Appearance::light), QColor(0x6B, 0x74, 0x80));
    EXPECT_EQ(HueSlotPalette::neutralColor(Appearance::dark), QColor(0x9A, 0xA4, 0xB2));
}

}  // namespace
}  // namespace outlayer
