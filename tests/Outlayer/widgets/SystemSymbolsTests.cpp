#include "Outlayer/widgets/SystemSymbols.h"

#include "WidgetRendering.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outlayer {
namespace {

using testing::keepPng;

const std::vector<std::string> usedNames{
    "chevron.left",      "gearshape",         "arrow.clockwise",
    "arrow.up",          "arrow.down",        "list.bullet",
    "lock",              "eye",               "eye.slash",
    "exclamationmark.triangle", "exclamationmark.triangle.fill", "exclamationmark.octagon.fill",
    "checkmark.circle.fill", "xmark.circle", "xmark.circle.fill",
    "minus.circle.fill", "plus.circle.fill",  "chart.pie",
    "key.slash",         "gauge.with.dots.needle.67percent",
};

struct Ink {
    int pixels = 0;
    bool onlyThatColour = true;
};

// How many pixels the image covers, and whether every well-covered pixel is the colour (the edges'
// colour is only as exact as their alpha allows).
Ink inkOf(const QImage& image, const QColor& colour) {
    Ink ink;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor pixel = plain.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            ++ink.pixels;
            if (pixel.alpha() >= 128 && !testing::sameColor(pixel, colour, 2)) {
                ink.onlyThatColour = false;
            }
        }
    }
    return ink;
}

// An icon theme for one test. The offscreen platform looks for themes nowhere, so the system's
// folder is added as a desktop's platform would.
class ThemeScope {
public:
    explicit ThemeScope(const QString& name) : previous_(QIcon::themeName()), previousPaths_(QIcon::themeSearchPaths()) {
        QIcon::setThemeSearchPaths(previousPaths_ + QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(name);
    }
    ~ThemeScope() {
        QIcon::setThemeName(previous_);
        QIcon::setThemeSearchPaths(previousPaths_);
    }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

private:
    QString previous_;
    QStringList previousPaths_;
};

TEST(SystemSymbols, EveryUsedNameIsDrawnInTheGivenColourByUsWhenTheThemeHasNone) {
    const ThemeScope noTheme(QStringLiteral("no-such-theme"));
    const QColor orange(0xE6, 0x61, 0x00);
    for (const std::string& name : usedNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SystemSymbols::hasOwnDrawing(name));
        EXPECT_EQ(SystemSymbols::sourceOf(name), SystemSymbols::Source::ownDrawing);
        const QPixmap pixmap = SystemSymbols::pixmap(name, 16, orange, 2.0);
        EXPECT_EQ(pixmap.size(), QSize(32, 32));
        EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
        const Ink ink = inkOf(pixmap.toImage(), orange);
        // Enough to see, and not a filled square.
        EXPECT_GT(ink.pixels, 32 * 32 / 12);
        EXPECT_LT(ink.pixels, 32 * 32 * 9 / 10);
        EXPECT_TRUE(ink.onlyThatColour);
    }
}

TEST(SystemSymbols, FilledSymbolsLetTheBackgroundThroughTheirMarks) {
    const ThemeScope noTheme(QStringLiteral("no-such-theme"));
    struct Case {
        std::string name;
        QPointF mark;   // a point of the cut-out mark, on the 16-unit canvas
        QPointF solid;  // a point of the filled body
    };
    const std::vector<Case> cases{
        {"checkmark.circle.fill", {7.0, 10.4}, {8.0, 2.5}},
        {"xmark.circle.fill", {8.0, 8.0}, {8.0, 2.0}},
        {"plus.circle.fill", {8.0, 8.0}, {3.0, 3.5}},
        {"minus.circle.fill", {8.0, 8.0}, {8.0, 3.0}},
        {"exclamationmark.triangle.fill", {8.0, 7.5}, {4.0, 12.5}},
        {"exclamationmark.octagon.fill", {8.0, 6.5}, {3.0, 8.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = SystemSymbols::pixmap(c.name, 64, Qt::red).toImage();
        EXPECT_EQ(image.pixelColor((c.mark * 4).toPoint()).alpha(), 0);
        EXPECT_EQ(image.pixelColor((c.solid * 4).toPoint()).alpha(), 255);
    }
}

TEST(SystemSymbols, AnUnknownNameStillDrawsSomething) {
    EXPECT_EQ(SystemSymbols::sourceOf("no.such.symbol"), SystemSymbols::Source::fallback);
    EXPECT_FALSE(SystemSymbols::themeIconName("no.such.symbol").has_value());
    const Ink ink = inkOf(SystemSymbols::pixmap("no.such.symbol", 16, Qt::blue).toImage(), Qt::blue);
    EXPECT_GT(ink.pixels, 16);
    EXPECT_TRUE(ink.onlyThatColour);
    // A zero or negative size still gives a pixmap, never a null one.
    EXPECT_FALSE(SystemSymbols::pixmap("gearshape", 0, Qt::blue).isNull());
    EXPECT_FALSE(SystemSymbols::pixmap("gearshape", -5, Qt::blue).isNull());
}

TEST(SystemSymbols, TheDesktopThemesSymbolicIconWinsAndIsTinted) {
    const ThemeScope adwaita(QStringLiteral("Adwaita"));
    if (!QIcon::hasThemeIcon(QStringLiteral("go-previous-symbolic"))) {
        GTEST_SKIP() << "the Adwaita icon theme is not installed";
    }
    EXPECT_EQ(SystemSymbols::sourceOf("chevron.left"), SystemSymbols::Source::themeIcon);
    // Shapes the theme has no match for stay ours.
    EXPECT_EQ(SystemSymbols::sourceOf("checkmark.circle.fill"), SystemSymbols::Source::ownDrawing);
    const QColor green(0x26, 0xA2, 0x69);
    const Ink ink = inkOf(SystemSymbols::pixmap("chevron.left", 16, green, 2.0).toImage(), green);
    EXPECT_GT(ink.pixels, 20);
    EXPECT_TRUE(ink.onlyThatColour);
}

// Drawings are kept between paints; a change of colour, size or icon theme still draws afresh.
TEST(SystemSymbols, KeptDrawingsFollowColourSizeAndTheme) {
    QImage ours;
    {
        const ThemeScope noTheme(QStringLiteral("no-such-theme"));
        const QPixmap first = SystemSymbols::pixmap("chevron.left", 16, Qt::red);
        EXPECT_EQ(SystemSymbols::pixmap("chevron.left", 16, Qt::red).cacheKey(), first.cacheKey());
        EXPECT_TRUE(inkOf(SystemSymbols::pixmap("chevron.left", 16, Qt::blue).toImage(), Qt::blue).onlyThatColour);
        EXPECT_EQ(SystemSymbols::pixmap("chevron.left", 24, Qt::red).size(), QSize(24, 24));
        EXPECT_EQ(SystemSymbols::pixmap("chevron.left", 16, Qt::red, 2.0).size(), QSize(32, 32));
        ours = first.toImage();
    }
    const ThemeScope adwaita(QStringLiteral("Adwaita"));
    if (!QIcon::hasThemeIcon(QStringLiteral("go-previous-symbolic"))) {
        GTEST_SKIP() << "the Adwaita icon theme is not installed";
    }
    EXPECT_NE(SystemSymbols::pixmap("chevron.left", 16, Qt::red).toImage(), ours);
}

TEST(SystemSymbols, IconsCarryTheirDisabledColour) {
    const ThemeScope noTheme(QStringLiteral("no-such-theme"));
    const QIcon icon = SystemSymbols::icon("arrow.clockwise", Qt::black, Qt::gray);
    EXPECT_TRUE(inkOf(icon.pixmap(16, QIcon::Normal).toImage(), Qt::black).onlyThatColour);
    EXPECT_TRUE(inkOf(icon.pixmap(16, QIcon::Disabled).toImage(), Qt::gray).onlyThatColour);
}

// A sheet of every symbol in both looks, for people to check the drawings.
TEST(SystemSymbols, SheetForReview) {
    const ThemeScope noTheme(QStringLiteral("no-such-theme"));
    for (const testing::Look look : {testing::Look::light, testing::Look::dark}) {
        const QPalette palette = testing::paletteFor(look);
        const int cell = 40;
        QImage sheet(QSize(cell * 5, cell * 4) * 2, QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(2);
        sheet.fill(palette.color(QPalette::Window));
        QPainter painter(&sheet);
        for (std::size_t i = 0; i < usedNames.size(); ++i) {
            const QRectF box(static_cast<double>(i % 5) * cell + 8, static_cast<double>(i / 5) * cell + 8, 24, 24);
            SystemSymbols::paint(painter, box, usedNames[i], palette.color(QPalette::WindowText));
        }
        painter.end();
        EXPECT_TRUE(keepPng(sheet, QStringLiteral("SystemSymbols-%1").arg(QLatin1String(testing::lookName(look)))));
    }
}

}  // namespace
}  // namespace outlayer
