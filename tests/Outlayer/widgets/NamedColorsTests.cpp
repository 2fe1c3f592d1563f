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
    constexpr NamedColor named[] = {NamedColor::green, NamedColor::orange, NamedColor::red};
    return index < 3 ? NamedColors::color(named[index], palette) : NamedColors::blue(palette);
}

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
    for (int name = 0; name < 4; ++name) {
        SCOPED_TRACE(name);
        const QColor light = accent(name, testing::paletteFor(Look::light));
        const QColor dark = accent(name, testing::paletteFor(Look::dark));
        EXPECT_NE(light, dark);
        EXPECT_EQ(light.alpha(), 255);
        EXPECT_EQ(dark.alpha(), 255);
        // Symbols and short words in these colours must stand out from the popup's background.
        EXPECT_GE(contrast(light, testing::paletteFor(Look::light).color(QPalette::Window)), 2.5);
        EXPECT_GE(contrast(dark, testing::paletteFor(Look::dark).color(QPalette::Window)), 2.5);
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
    EXPECT_EQ(NamedColors::color(NamedColor::secondary, yellow).rgb(), QColor(0xFF, 0xFF, 0x00).rgb());

    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(image.rect(), NamedColors::color(NamedColor::clear, yellow));
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
}

}  // namespace
}  // namespace outlayer
