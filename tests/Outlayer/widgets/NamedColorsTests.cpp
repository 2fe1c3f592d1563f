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

constexpr NamedColor accents[] = {NamedColor::green, NamedColor::orange, NamedColor::red, NamedColor::blue};

// Contrast ratio of two opaque colours, by relative luminance.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(NamedColors, AccentsFollowTheSchemeAndStayReadableOnItsBackground) {
    for (const NamedColor name : accents) {
        SCOPED_TRACE(static_cast<int>(name));
        const QColor light = namedColor(name, testing::paletteFor(Look::light));
        const QColor dark = namedColor(name, testing::paletteFor(Look::dark));
        EXPECT_NE(light, dark);
        EXPECT_EQ(light.alpha(), 255);
        EXPECT_EQ(dark.alpha(), 255);
        // Symbols and short words in these colours must stand out from the popup's background.
        EXPECT_GE(contrast(light, testing::paletteFor(Look::light).color(QPalette::Window)), 2.5);
        EXPECT_GE(contrast(dark, testing::paletteFor(Look::dark).color(QPalette::Window)), 2.5);
        // The accents are told apart from each other.
        for (const NamedColor other : accents) {
            if (other != name) {
                EXPECT_NE(light, namedColor(other, testing::paletteFor(Look::light)));
            }
        }
    }
}

TEST(NamedColors, LevelsComeFromThePaletteAndClearDrawsNothing) {
    // A theme with its own text colour, high contrast for example, carries into the levels.
    QPalette yellow = testing::paletteFor(Look::dark);
    yellow.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0x00));
    for (const QPalette& palette : {testing::paletteFor(Look::light), testing::paletteFor(Look::dark), yellow}) {
        EXPECT_EQ(namedColor(NamedColor::primary, palette), foregroundColor(Foreground::primary, palette));
        EXPECT_EQ(namedColor(NamedColor::secondary, palette), foregroundColor(Foreground::secondary, palette));
        EXPECT_EQ(namedColor(NamedColor::tertiary, palette), foregroundColor(Foreground::tertiary, palette));
    }
    EXPECT_EQ(namedColor(NamedColor::secondary, yellow).rgb(), QColor(0xFF, 0xFF, 0x00).rgb());

    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(image.rect(), namedColor(NamedColor::clear, yellow));
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
}

}  // namespace
}  // namespace outlayer
