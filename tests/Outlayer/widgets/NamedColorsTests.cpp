/*
 * Checks NamedColors. contrastRatio is checked against relative-luminance ratios. The accents must
 * differ between the light and dark looks and stay readable on the window colour. Secondary must
 * follow the palette's text colour, and clear must paint nothing. The accent helper maps indexes 0
 * to 3 onto the three named accents and then the blue.
 */
#include "Outlayer/widgets/NamedColors.h"

#include "Outlayer/widgets/Foreground.h"

#include "WidgetRendering.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace outlayer {
namespace {

using testing::Look;

// The accents, with the blue that no presentation value names.
QColor accent(int index, const QPalette& palette) {
    // Index 3 and above goes to NamedColors::blue, since no NamedColor value names it.
    constexpr NamedColor named[] = {NamedColor::green, NamedColor::orange, NamedColor::red};
    return index < 3 ? NamedColors::color(named[index], palette) : NamedColors::blue(palette);
}

TEST(NamedColors, ContrastRatioByRelativeLuminance) {
    struct Case {
        QColor a, b;
        double ratio;
    };
    // The ratio is (lighter + 0.05) / (darker + 0.05) of the relative luminances, so argument
    // order does not matter. Black against white gives 1.05 / 0.05 = 21.
    const std::vector<Case> cases{
        {Qt::black, Qt::white, 21},
        {Qt::white, Qt::black, 21},
        {QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77), 1},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x37, 0x37, 0x37), QColor(0x3F, 0x3F, 0x3F), 1.13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.name().toStdString() + " " + c.b.name().toStdString());
        EXPECT_NEAR(NamedColors::contrastRatio(c.a, c.b), c.ratio, 0.01);
    }
}

TEST(NamedColors, AccentsFollowTheSchemeAndStayReadableOnItsBackground) {
    for (int name = 0; name < 4; ++name) {
        SCOPED_TRACE(name);
        const QColor light = accent(name, testing::paletteFor(Look::light));
        const QColor dark = accent(name, testing::paletteFor(Look::dark));
        // Each accent must change between the looks and stay fully opaque in both.
        EXPECT_NE(light, dark);
        EXPECT_EQ(light.alpha(), 255);
        EXPECT_EQ(dark.alpha(), 255);
        // Symbols and short words in these colours must stand out from the popup's background.
        EXPECT_GE(NamedColors::contrastRatio(light, testing::paletteFor(Look::light).color(QPalette::Window)), 2.5);
        EXPECT_GE(NamedColors::contrastRatio(dark, testing::paletteFor(Look::dark).color(QPalette::Window)), 2.5);
        // The accents are told apart from each other.
        for (int other = 0; other < 4; ++other) {
            if (other != name) {
                EXPECT_NE(light, accent(other, testing::paletteFor(Look::light)));
            }
        }
    }
}

TEST(NamedColors, SecondaryComesFromThePaletteAndClearDrawsNothing) {
    // A theme with its own text colour, high contrast for example, carries into secondary.
    QPalette yellow = testing::paletteFor(Look::dark);
    yellow.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0x00));
    for (const QPalette& palette : {testing::paletteFor(Look::light), testing::paletteFor(Look::dark), yellow}) {
        EXPECT_EQ(NamedColors::color(NamedColor::secondary, palette), foregroundColor(Foreground::secondary, palette));
    }
    // rgb() always reports alpha as opaque, so only red, green and blue must match the theme's
    // yellow.
    EXPECT_EQ(NamedColors::color(NamedColor::secondary, yellow).rgb(), QColor(0xFF, 0xFF, 0x00).rgb());

    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Clear painted with source-over over white leaves the pixel white, so it adds nothing.
    painter.fillRect(image.rect(), NamedColors::color(NamedColor::clear, yellow));
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
}

}  // namespace
}  // namespace outlayer
