// The small widgets of the detail page, drawn offscreen.
#include "Outlayer/detail/DetailText.h"
#include "Outlayer/detail/ForecastBarView.h"
#include "Outlayer/detail/GroupBlockView.h"
#include "Outlayer/widgets/HueSlotPalette.h"

#include "WidgetRendering.h"

#include <QTest>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using testing::Look;
using testing::pixelAt;
using testing::sameColor;

// A minimal USD row for tests where only the model and amount matter.
ModelBreakdownRow row(std::string model, double amount) {
    ModelBreakdownRow result;
    result.model = std::move(model);
    result.displayName = result.model;
    result.amount = amount;
    result.currency = "USD";
    return result;
}

TEST(ForecastBarView, TheFilledCapsuleCoversTheFractionOfTheTrackFromTheLeadingEdge) {
    struct Case {
        double fraction;
        bool leftFilled;
        bool rightFilled;
    };
    // The bar is 200 px wide, so x = 40 lies in its first fifth and x = 160 in its last. A half
    // fill covers the first point but not the second.
    for (const Case& c : {Case{0, false, false}, Case{0.5, true, false}, Case{1, true, true}}) {
        SCOPED_TRACE(c.fraction);
        ForecastBarView bar(ForecastBar{c.fraction});
        const QImage image = testing::render(bar, {200, 6}, Look::light);
        const QColor fill = HueSlotPalette::firstColor();
        EXPECT_EQ(sameColor(pixelAt(image, {40, 3}), fill), c.leftFilled);
        EXPECT_EQ(sameColor(pixelAt(image, {160, 3}), fill), c.rightFilled);
        // The track shows wherever the fill does not.
        if (!c.rightFilled) {
            EXPECT_FALSE(sameColor(pixelAt(image, {160, 3}), testing::paletteFor(Look::light).color(QPalette::Window), 1));
        }
        // The accessible description gives the fraction as a whole percentage.
        EXPECT_EQ(bar.accessibleDescription().toStdString(), c.fraction == 0 ? "0%" : c.fraction == 1 ? "100%" : "50%");
    }
    // A fraction that is no number draws the track alone.
    EXPECT_EQ(ForecastBarView::filledWidth(200, std::nan("")), 0);
}

TEST(GroupBlockView, OneExplanationOfABlockIsOpenAtATimeAndASecondClickClosesIt) {
    // Only rows with a valueTooltip get a badge. Clicking one opens its explanation and records
    // that row's model as expanded.
    BreakdownGroup group{.id = "G", .label = "G", .items = {row("a", 5), row("b", 3), row("c", 1)}};
    group.items[0].valueTooltip = "Billed per seat";
    group.items[1].valueTooltip = "Includes <b>tax</b> & fees";
    GroupBlockView block(group, "en-US");
    ASSERT_NE(block.badge("a"), nullptr);
    ASSERT_NE(block.badge("b"), nullptr);
    EXPECT_EQ(block.badge("c"), nullptr) << "a row without an explanation has no badge";
    EXPECT_FALSE(block.expandedModel());
    // The tooltip holds markup characters and must come through as literal text.
    EXPECT_EQ(block.badge("b")->accessibleName(), "Includes <b>tax</b> & fees") << "shown as written, never as markup";

    // The block is sized and shown so that its badges can receive the simulated clicks.
    block.resize(300, 80);
    block.show();
    QTest::mouseClick(block.badge("a"), Qt::LeftButton);
    EXPECT_EQ(block.expandedModel(), "a");
    const auto* reveal = block.badge("a")->findChild<FullMessageReveal*>();
    ASSERT_NE(reveal, nullptr);
    ASSERT_NE(reveal->popover(), nullptr) << "the explanation opens";
    EXPECT_TRUE(reveal->popover()->findChild<DetailText*>()->text() == QStringLiteral("Billed per seat"));
    QTest::mouseClick(block.badge("b"), Qt::LeftButton);
    EXPECT_EQ(block.expandedModel(), "b") << "opening another row closes the first";
    QTest::mouseClick(block.badge("b"), Qt::LeftButton);
    EXPECT_FALSE(block.expandedModel());

    // Each block keeps its own open row.
    GroupBlockView other(group, "en-US");
    // Setting a key on a second block's expansion leaves the first block closed, so the open row
    // is not shared between blocks.
    other.expansion().setKey("a");
    EXPECT_FALSE(block.expandedModel());
}

TEST(DetailText, ALongOneLineTextShrinksThenEndsInAnEllipsisAndAWrappingTextGrowsInstead) {
    // Sixty W characters cannot fit in 100 px even at the 0.8 minimum scale. So the font shrinks,
    // but to no less than 0.8 of its size, allowing 0.01 for rounding, and the text ends in an
    // ellipsis.
    const QString longName = QString(60, QLatin1Char('W'));
    DetailText shrinking(longName, {.role = FontRole::caption, .minimumScale = 0.8});
    const DetailText::Fitted fit = shrinking.fitted(100);
    EXPECT_TRUE(fit.text.endsWith(QChar(0x2026)));
    EXPECT_LT(fit.font.pointSizeF(), shrinking.textFont().pointSizeF());
    EXPECT_GE(fit.font.pointSizeF(), shrinking.textFont().pointSizeF() * 0.8 - 0.01);

    // A wrapping text reports height for width. At 120 px the two long words take at least two
    // lines, so the height is at least twice the one-line height measured at 10000 px.
    DetailText wrapping(longName + QStringLiteral(" ") + longName, {.role = FontRole::caption2, .wraps = true});
    EXPECT_TRUE(wrapping.hasHeightForWidth());
    EXPECT_GT(wrapping.heightForWidth(120), 2 * wrapping.heightForWidth(10000) - 1);
    EXPECT_EQ(wrapping.fitted(120).text, wrapping.text()) << "a wrapping text is never cut";
}

}  // namespace
}  // namespace outlayer
