/*
 * Tests a strip of lines for failed providers, built from cards that pair a provider record with
 * its derived health. It checks that the scroll area grows with its content up to a 96-unit cap
 * and then scrolls. It checks that each line shows a symbol, the provider's name and its health
 * text, and that the text is cut to fit and shown literally. Clicking a line writes its id into
 * the shared expandedCardKey, and only one popup is visible at a time. It also checks drawing in
 * both looks and how SharedLine::share splits a line's width between two texts.
 */
#include "Outlayer/widgets/AttentionStripView.h"
#include "Outlayer/widgets/SharedLine.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolView.h"

#include "QtTestSupport.h"
#include "WidgetRendering.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outlayer {
namespace {

using testing::Look;

// Builds an enabled provider whose last status is "failed" with the given error, named "Provider
// <id>". Its health comes from SegmentHealth::fromProvider, passed the display name and an empty
// third argument, and the card pairs the record with that health.
AttentionStripView::Card failedCard(std::string id, std::string error) {
    ProviderInfo provider;
    provider.id = std::move(id);
    provider.displayName = "Provider " + provider.id;
    provider.enabled = true;
    provider.lastStatus = "failed";
    provider.lastError = std::move(error);
    SegmentHealth health = SegmentHealth::fromProvider(provider, provider.displayName, {});
    return {provider, health};
}

// Ids run "p0" to "p<count-1>", all with the same error, so cards(12) ends with "p11".
std::vector<AttentionStripView::Card> cards(int count) {
    std::vector<AttentionStripView::Card> result;
    for (int i = 0; i < count; ++i) {
        result.push_back(failedCard("p" + std::to_string(i), "The key was refused."));
    }
    return result;
}

TEST(AttentionStripView, TheAreaIsAsTallAsItsContentUpToTheCap) {
    // The asserted cases give the area height as min(content, 96): 22 stays 22, 96 stays 96, and
    // 250 becomes 96.
    EXPECT_DOUBLE_EQ(AttentionStripView::areaHeight(22), 22);
    EXPECT_DOUBLE_EQ(AttentionStripView::areaHeight(96), 96);
    EXPECT_DOUBLE_EQ(AttentionStripView::areaHeight(250), 96);

    AttentionStripView one(cards(1));
    one.resize(400, one.sizeHint().height());
    EXPECT_GT(one.stripContentHeight(), 4);
    EXPECT_LT(one.stripContentHeight(), 96);
    // With one card the area is the content height rounded up, so a content height of 41.3 would
    // give 42.
    EXPECT_EQ(one.scrollArea().height(), static_cast<int>(std::ceil(one.stripContentHeight())));

    AttentionStripView many(cards(12));
    many.resize(400, many.sizeHint().height());
    // The window is shown and exposed so the scroll area lays out and its scroll bar gets a real
    // range.
    many.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&many));
    EXPECT_GT(many.stripContentHeight(), 96);
    EXPECT_EQ(many.scrollArea().height(), 96);
    // The last card is reachable by scrolling.
    QScrollBar* bar = many.scrollArea().verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // Asking the area to show the last card has to move the bar off 0, which proves the overflow
    // can be reached.
    many.scrollArea().ensureWidgetVisible(many.lineFor("p11"));
    EXPECT_GT(bar->value(), 0);
}

TEST(AttentionStripView, LinesShowSymbolNameAndHealthTextAndOneRevealsAtATime) {
    // At 300 wide this error cannot fit on one line, so the health label must end in an ellipsis.
    const std::string longError = std::string("The provider refused the request because the key has expired. ") + "Rotate it. ";
    AttentionStripView strip({failedCard("openai", longError), failedCard("aws", "<b>x</b> & more")});
    strip.resize(300, strip.sizeHint().height());
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));

    QWidget* first = strip.lineFor("openai");
    QWidget* second = strip.lineFor("aws");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const auto firstLabels = first->findChildren<StyledLabel*>();
    // Each line holds exactly two labels, first the name and then the health text.
    ASSERT_EQ(firstLabels.size(), 2);
    EXPECT_EQ(firstLabels[0]->text(), QStringLiteral("Provider openai"));
    // Cut to one line with an ellipsis at 300 wide.
    EXPECT_TRUE(firstLabels[1]->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(first->findChild<SymbolView*>()->name(), "exclamationmark.triangle.fill");
    EXPECT_EQ(first->findChild<SymbolView*>()->color(), NamedColor::orange);
    // Markup from the service is text.
    EXPECT_TRUE(second->findChildren<StyledLabel*>()[1]->text().contains(QStringLiteral("<b>x</b> & more")));

    // A click on a line sets the strip's shared key to that line's id. Setting the key to another
    // id moves the reveal, and the count of visible Qt::Popup top-level windows must then be
    // exactly one.
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(strip.expandedCardKey().key(), std::optional<std::string>("openai"));
    strip.expandedCardKey().setKey("aws");
    EXPECT_EQ(strip.expandedCardKey().key(), std::optional<std::string>("aws"));
    const auto popups = QApplication::topLevelWidgets();
    int visiblePopups = 0;
    for (QWidget* widget : popups) {
        visiblePopups += widget->isVisible() && widget->windowType() == Qt::Popup ? 1 : 0;
    }
    EXPECT_EQ(visiblePopups, 1);
}

TEST(AttentionStripView, RendersInBothLooks) {
    for (const Look look : {Look::light, Look::dark}) {
        AttentionStripView strip({failedCard("openai", "The key was refused."), failedCard("aws", "Timed out.")});
        // Each look is rendered at the strip's preferred height and saved as a PNG named after the
        // look.
        const QImage image = testing::render(strip, QSize(400, strip.sizeHint().height()), look);
        testing::keepPng(image, QStringLiteral("AttentionStripView-%1").arg(QString::fromLatin1(testing::lookName(look))));
        // The health symbol is drawn in the failure's orange.
        const SymbolView* symbol = strip.lineFor("openai")->findChild<SymbolView*>();
        // The symbol's rectangle is mapped into strip coordinates, and anyPixel searches only that
        // box, with a tolerance of 6.
        const QRectF box(symbol->mapTo(&strip, QPoint(0, 0)), symbol->size());
        EXPECT_TRUE(testing::anyPixel(image, NamedColors::color(NamedColor::orange, testing::paletteFor(look)), 6, box))
            << testing::lookName(look);
    }
}

// share keeps the shorter text whole when it fits in half the room and gives the rest to the
// other. With 300 available, 80 and 500 give {80, 220}, 500 and 90 give {210, 90}, both over 150
// give 150 each, and negative room gives zeros.
TEST(SharedLine, TheShorterTextKeepsItsWidthUpToHalfTheRoom) {
    struct Case {
        const char* what;
        double available, first, second;
        SharedLine::Widths widths;
    };
    const std::vector<Case> cases{
        {"both fit", 300, 80, 200, {80, 200}},
        {"short name, long text: the text is cut", 300, 80, 500, {80, 220}},
        {"long name, short state: the name is cut", 300, 500, 90, {210, 90}},
        {"both longer than half: half each", 300, 400, 500, {150, 150}},
        {"no room", -10, 40, 40, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SharedLine::share(c.available, c.first, c.second), c.widths) << c.what;
    }
}

// A 400-wide line must show the whole name while the health text keeps its start and ends in an
// ellipsis.
TEST(AttentionStripView, ANarrowLineKeepsTheNameWholeAndCutsTheHealthTextAtItsEnd) {
    AttentionStripView strip({failedCard("hetzner", "Hetzner Cloud rejected the credential and the next refresh will try again")});
    strip.resize(400, strip.sizeHint().height());
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    const auto labels = strip.lineFor("hetzner")->findChildren<StyledLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->shownText(), QStringLiteral("Provider hetzner"));
    EXPECT_TRUE(labels[1]->shownText().startsWith(QStringLiteral("Hetzner Cloud rejected")));
    EXPECT_TRUE(labels[1]->shownText().endsWith(QChar(0x2026)));
    // The cut health label must not reach past the right edge of its line.
    EXPECT_LE(labels[1]->geometry().right(), strip.lineFor("hetzner")->width());
}

}  // namespace
}  // namespace outlayer
