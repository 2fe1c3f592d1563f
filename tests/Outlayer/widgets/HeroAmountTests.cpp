/*
 * Tests HeroAmount, whose layout(size) returns text pieces and a form, scale, offset and natural
 * size. US dollars in "en-US" split into symbol, whole part and cents. Any other currency or
 * locale is a single text from Formatters::money, compared exactly. The split pieces share a
 * baseline one unit apart, centred and unscaled. A single text first scales down to 0.6, then
 * narrows to SemiCondensed, then is cut with an ellipsis. Rendering checks that the whole part
 * reaches the primary colour while the small parts stay visibly apart from it and from the window.
 */
#include "Outlayer/widgets/HeroAmount.h"

#include "Outlayer/widgets/FontRoles.h"
#include "Outlayer/widgets/Foreground.h"

#include "WidgetRendering.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace outlayer {
namespace {

using testing::Look;

// A fixed 13-pixel font keeps the metrics the same from run to run.
QFont testFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

// Collects only the texts, so whole layouts can be compared against the expected strings.
std::vector<QString> textsOf(const HeroAmount::Layout& layout) {
    std::vector<QString> texts;
    for (const HeroAmount::Piece& piece : layout.pieces) {
        texts.push_back(piece.text);
    }
    return texts;
}

TEST(HeroAmount, DollarsInTheDefaultLocaleAreSplitAndEverythingElseIsOneText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        std::string currency;
        std::string locale;
        std::vector<QString> texts;
    };
    // 0.004 rounds to "0" ".00", -3.456 rounds to "-3" ".46", and NaN shows as zero. Lower-case
    // "usd" and the underscore locale "en_US" do not count as the dollar case and fall back to one
    // text.
    const std::vector<Case> cases{
        {1234.5, "USD", "en-US", {"$", "1,234", ".50"}},
        {0.004, "USD", "en-US", {"$", "0", ".00"}},
        {-3.456, "USD", "en-US", {"$", "-3", ".46"}},
        {nan, "USD", "en-US", {"$", "0", ".00"}},
        {1234.5, "EUR", "en-US", {QString::fromUtf8(Formatters::money(1234.5, "EUR", "en-US"))}},
        {1234.5, "USD", "de-DE", {QString::fromUtf8(Formatters::money(1234.5, "USD", "de-DE"))}},
        // Both texts are compared exactly.
        {1234.5, "usd", "en-US", {QString::fromUtf8(Formatters::money(1234.5, "usd", "en-US"))}},
        {1234.5, "USD", "en_US", {QString::fromUtf8(Formatters::money(1234.5, "USD", "en_US"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currency + " " + c.locale + " " + std::to_string(c.value));
        HeroAmount hero({c.value, 30, c.currency, c.locale});
        hero.setFont(testFont());
        const HeroAmount::Layout layout = hero.layout(QSizeF(400, 60));
        EXPECT_EQ(textsOf(layout), c.texts);
        // Three pieces mean the split form; anything else is oneText.
        EXPECT_EQ(layout.form, c.texts.size() == 3 ? HeroAmount::Form::split : HeroAmount::Form::oneText);
    }
    EXPECT_EQ(QString::fromUtf8(Formatters::money(1234.5, "USD", "de-DE")), QStringLiteral(u"1.234,50\u00A0$"));
}

TEST(HeroAmount, SplitPiecesShareOneBaselineOnePointApart) {
    HeroAmount hero({1234.5, 30, "USD", "en-US"});
    hero.setFont(testFont());
    const HeroAmount::Layout layout = hero.layout(QSizeF(200, 60));
    ASSERT_EQ(layout.pieces.size(), 3u);
    const auto& pieces = layout.pieces;
    EXPECT_EQ(pieces[0].foreground, Foreground::secondary);
    EXPECT_EQ(pieces[1].foreground, Foreground::primary);
    EXPECT_EQ(pieces[2].foreground, Foreground::secondary);
    // The whole part is 30 px DemiBold in the primary colour, and the symbol and cents are
    // secondary.
    EXPECT_EQ(pieces[1].font.pixelSize(), 30);
    EXPECT_EQ(pieces[1].font.weight(), QFont::DemiBold);
    EXPECT_LT(pieces[0].font.pointSizeF(), 13);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_DOUBLE_EQ(pieces[i].origin.y(), pieces[0].origin.y());
        // Each piece starts one unit after the previous piece's width ends, on the same baseline.
        EXPECT_DOUBLE_EQ(pieces[i].origin.x(), pieces[i - 1].origin.x() + pieces[i - 1].width + 1);
    }
    // Centred, never scaled.
    EXPECT_DOUBLE_EQ(layout.scale, 1);
    // The offset centres the content: a natural width of 150 in 200 gives an offset of 25.
    EXPECT_NEAR(layout.offset.x() * 2 + layout.naturalSize.width(), 200, 1e-9);
    // The size hint is the natural width rounded up.
    EXPECT_EQ(hero.sizeHint().width(), static_cast<int>(std::ceil(layout.naturalSize.width())));
}

TEST(HeroAmount, OneTextShrinksToSixTenthsThenNarrowsThenEndsInAnEllipsis) {
    HeroAmount hero({1234567.89, 30, "EUR", "en-US"});
    hero.setFont(testFont());
    // At 1000 wide nothing has to shrink, so this is the unscaled natural width.
    const double natural = hero.layout(QSizeF(1000, 60)).naturalSize.width();
    const QString full = QString::fromUtf8(Formatters::money(1234567.89, "EUR", "en-US"));
    // The test font has a condensed bold face: about nine tenths of the normal width.
    struct Case {
        double available;
        double scale;  // 0: the narrowed text exactly fills the space
        bool narrowed;
        bool cut;
    };
    // Down to 0.6 of the natural width the scale simply follows. At 0.59 and 0.56 the text narrows
    // and is scaled so it exactly fills the space, at 0.6 or more. At 0.4, and at 0, even narrowed
    // text at 0.6 is too wide, so the scale stays at 0.6 and the text is cut.
    const std::vector<Case> cases{
        {natural + 10, 1, false, false},
        {natural, 1, false, false},
        {natural * 0.8, 0.8, false, false},
        {natural * 0.6, 0.6, false, false},
        {natural * 0.59, 0, true, false},
        {natural * 0.56, 0, true, false},
        {natural * 0.4, 0.6, true, true},
        {0, 0.6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        const HeroAmount::Layout layout = hero.layout(QSizeF(c.available, 60));
        ASSERT_EQ(layout.pieces.size(), 1u);
        const HeroAmount::Piece& piece = layout.pieces.front();
        EXPECT_EQ(piece.font.stretch() == QFont::SemiCondensed, c.narrowed);
        if (c.scale > 0) {
            EXPECT_NEAR(layout.scale, c.scale, 1e-9);
        } else {
            EXPECT_GE(layout.scale, 0.6);
            EXPECT_NEAR(piece.width * layout.scale, c.available, 1e-9);
        }
        EXPECT_EQ(piece.text.endsWith(QChar(0x2026)), c.cut);
        EXPECT_EQ(piece.text == full, !c.cut);
        // A piece's width is always its advance with monospaced digits in its own font.
        EXPECT_NEAR(piece.width, MonospacedDigits::advance(piece.font, piece.text), 1e-9);
        if (c.available > 0) {
            EXPECT_LE(piece.width * layout.scale, c.available + 1e-9);
            // Whatever the scale, the content is centred in the available width.
            EXPECT_NEAR(layout.offset.x() * 2 + piece.width * layout.scale, c.available, 1e-9);
        }
    }
    // The minimum hint lies below 0.6 of the natural width, so the cut form can be reached, and
    // the height is fixed.
    EXPECT_LT(hero.minimumSizeHint().width(), natural * 0.6);
    EXPECT_EQ(hero.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

// The darkest pixel in a band of columns (by lightness), over the widget's whole height.
int darkest(const QImage& image, double fromX, double toX, bool darkLook) {
    // In the dark look the text is light, so "darkest" means the highest lightness, and the search
    // starts from the opposite extreme. Layout units become device pixels through the image's
    // pixel ratio.
    int best = darkLook ? 0 : 255;
    const qreal ratio = image.devicePixelRatio();
    for (int x = static_cast<int>(fromX * ratio); x < static_cast<int>(toX * ratio); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const int lightness = image.pixelColor(x, y).lightness();
            best = darkLook ? std::max(best, lightness) : std::min(best, lightness);
        }
    }
    return best;
}

TEST(HeroAmount, DrawsTheDollarsInThePrimaryColourAndTheSmallPartsInTheSecondary) {
    for (const Look look : {Look::light, Look::dark}) {
        SCOPED_TRACE(testing::lookName(look));
        const bool dark = look == Look::dark;
        HeroAmount hero({1234.5, 30, "USD", "en-US"});
        hero.setFont(testFont());
        const QSize size(200, 50);
        const QImage image = testing::render(hero, size, look);
        const HeroAmount::Layout layout = hero.layout(QSizeF(size));
        const QPalette palette = testing::paletteFor(look);
        const int primary = foregroundColor(Foreground::primary, palette).lightness();
        const int window = palette.color(QPalette::Window).lightness();
        const auto span = [&](std::size_t i) {
            // A piece's span in widget coordinates is the layout offset plus its origin, ending
            // after its width.
            const double left = layout.offset.x() + layout.pieces[i].origin.x();
            return std::pair{left, left + layout.pieces[i].width};
        };
        // The big figure reaches the full text colour; the small parts stay clearly lighter (in the
        // dark look: darker) than it, yet are drawn.
        const auto [dollarLeft, dollarRight] = span(1);
        EXPECT_NEAR(darkest(image, dollarLeft, dollarRight, dark), primary, 12);
        for (const std::size_t small : {std::size_t{0}, std::size_t{2}}) {
            const auto [left, right] = span(small);
            const int extreme = darkest(image, left, right, dark);
            EXPECT_GT(std::abs(extreme - primary), 40);
            EXPECT_GT(std::abs(extreme - window), 40);
        }
        // Nothing drawn outside the content.
        EXPECT_EQ(darkest(image, 0, layout.offset.x() - 1, dark), window);
    }
}

TEST(HeroAmount, PngForReview) {
    for (const Look look : {Look::light, Look::dark}) {
        QWidget sheet;
        sheet.setFont(testFont());
        auto* column = new QVBoxLayout(&sheet);
        const std::vector<HeroAmount::Content> contents{
            {1234.5, 30, "USD", "en-US"},
            {-3.456, 26, "USD", "en-US"},
            {1234.5, 30, "EUR", "en-US"},
            {1234.5, 26, "USD", "de-DE"},
            {98765432.1, 30, "JPY", "ja-JP"},
        };
        for (const HeroAmount::Content& content : contents) {
            auto* hero = new HeroAmount(content);
            // JPY gets a narrower 120 so its long figure goes down the shrinking path.
            hero->setFixedWidth(content.currency == "JPY" ? 120 : 200);
            column->addWidget(hero, 0, Qt::AlignHCenter);
        }
        const QImage image = testing::render(sheet, QSize(240, 260), look);
        EXPECT_TRUE(testing::keepPng(image, QStringLiteral("HeroAmount-%1").arg(QLatin1String(testing::lookName(look)))));
    }
}

}  // namespace
}  // namespace outlayer
