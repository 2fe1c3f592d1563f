/*
 * Tests FontRoles, which derives fonts for named roles from a base font, and MonospacedDigits,
 * which measures and draws text in which every digit takes the widest digit's width. Role sizes
 * must rise in a fixed order, with body equal to the base and pixel units kept. Weights come from
 * the role unless one is given. The digit tests compare advances with font metrics and check that
 * drawn ink stays within the claimed width.
 */
#include "Outlayer/widgets/FontRoles.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace outlayer {
namespace {

TEST(FontRoles, FollowTheDesktopFontInSizeOrder) {
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSizeF(10);
    // Each role in this list must get a strictly larger point size than the one before it.
    const std::vector<FontRole> ascending{FontRole::caption2, FontRole::caption,     FontRole::callout,
                                          FontRole::body,     FontRole::title3,      FontRole::title2,
                                          FontRole::title,    FontRole::largeTitle};
    for (std::size_t i = 1; i < ascending.size(); ++i) {
        EXPECT_LT(FontRoles::font(ascending[i - 1], std::nullopt, base).pointSizeF(),
                  FontRoles::font(ascending[i], std::nullopt, base).pointSizeF());
    }
    // Body must equal the base's size, 10, and keep its family.
    EXPECT_EQ(FontRoles::font(FontRole::body, std::nullopt, base).pointSizeF(), 10);
    EXPECT_EQ(FontRoles::font(FontRole::body, std::nullopt, base).family(), base.family());

    // A desktop that sizes its font in pixels keeps that unit.
    QFont pixelBase = base;
    // A base sized in pixels stays in pixels: largeTitle over 26 px comes out at 52 px, twice the
    // base.
    pixelBase.setPixelSize(26);
    EXPECT_EQ(FontRoles::font(FontRole::largeTitle, std::nullopt, pixelBase).pixelSize(), 52);
}

TEST(FontRoles, WeightsComeFromTheRoleUnlessGiven) {
    const QFont base(QStringLiteral("DejaVu Sans"), 10);
    // Headline defaults to DemiBold and caption to Normal, and an explicit weight overrides the
    // role either way.
    EXPECT_EQ(FontRoles::font(FontRole::headline, std::nullopt, base).weight(), QFont::DemiBold);
    EXPECT_EQ(FontRoles::font(FontRole::caption, std::nullopt, base).weight(), QFont::Normal);
    EXPECT_EQ(FontRoles::font(FontRole::caption, FontWeight::medium, base).weight(), QFont::Medium);
    EXPECT_EQ(FontRoles::font(FontRole::headline, FontWeight::regular, base).weight(), QFont::Normal);
    // sizedFont sets a pixel size rather than a point size.
    const QFont large = FontRoles::sizedFont(30, FontWeight::semibold, base);
    EXPECT_EQ(large.pixelSize(), 30);
    EXPECT_EQ(large.weight(), QFont::DemiBold);
}

TEST(MonospacedDigits, EveryDigitTakesTheWidestDigitsCell) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    const QFontMetricsF metrics(font);
    // cell is the widest advance among the ten digits.
    double cell = 0;
    for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
        cell = std::max(cell, metrics.horizontalAdvance(QString::fromLatin1(digit)));
    }
    // Narrow "1"s still take a full cell, so "1111" is exactly four cells. Separators keep their
    // own advance: "$1,2" is "$" plus "," plus two cells.
    EXPECT_DOUBLE_EQ(MonospacedDigits::advance(font, u"1111"), 4 * cell);
    EXPECT_DOUBLE_EQ(MonospacedDigits::advance(font, u"1,111"), MonospacedDigits::advance(font, u"8,888"));
    EXPECT_DOUBLE_EQ(MonospacedDigits::advance(font, u"$1,2"),
                     metrics.horizontalAdvance(QStringLiteral("$")) + metrics.horizontalAdvance(QStringLiteral(",")) + 2 * cell);
    // An empty string has an advance of 0.
    EXPECT_DOUBLE_EQ(MonospacedDigits::advance(font, u""), 0);

    // Drawn text stays inside the width it claims.
    QImage image(400, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    MonospacedDigits::draw(painter, QPointF(10, 40), font, u"1,234.50");
    painter.end();
    // right is the draw origin of 10 plus the claimed advance, truncated to a whole pixel.
    const int right = static_cast<int>(10 + MonospacedDigits::advance(font, u"1,234.50"));
    int inkLeft = image.width();
    int inkRight = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // A pixel with lightness under 128 counts as ink.
            if (image.pixelColor(x, y).lightness() < 128) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
        }
    }
    EXPECT_GE(inkLeft, 10);
    EXPECT_LE(inkRight, right);
    // The ink must reach into the last cell, which shows the text is not drawn shorter than it
    // claims.
    EXPECT_GT(inkRight, right - cell);
}

}  // namespace
}  // namespace outlayer
