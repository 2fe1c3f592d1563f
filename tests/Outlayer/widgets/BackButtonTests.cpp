/*
 * Tests a back button made from a title and a dismiss callback. A click calls the callback once,
 * and the title is kept and measured character for character. Escape reaches only the button on
 * the visible page of a stack. Chevron and title are drawn in the secondary foreground colour in
 * both looks.
 */
#include "Outlayer/widgets/BackButton.h"
#include "Outlayer/widgets/Foreground.h"

#include "QtTestSupport.h"
#include "WidgetRendering.h"

#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using testing::Look;

TEST(BackButton, AClickCallsDismissOnceAndTheTitleIsShownAsItStands) {
    int dismissed = 0;
    // The title holds "&" and markup, which the button must neither treat as a mnemonic nor render
    // as rich text. The test reads it back unchanged and requires a preferred width at least as
    // wide as the whole literal string.
    BackButton button(QStringLiteral("R&D <b>x</b>"), [&] { ++dismissed; });
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(button.destination(), QStringLiteral("R&D <b>x</b>"));
    // Wide enough for every character of the literal title.
    EXPECT_GE(button.sizeHint().width(), QFontMetrics(button.font()).horizontalAdvance(button.destination()));
}

TEST(BackButton, EscapeLeavesOnlyThePageOnScreen) {
    // Two pages in a stack, each with its own way back: Escape reaches only the visible one.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stack = new QStackedWidget(&window);
    layout->addWidget(stack);
    int lowerDismissed = 0;
    int upperDismissed = 0;
    auto* lower = new QWidget;
    // Each button is parented to its page, which owns it, so no pointer is kept.
    new BackButton(QStringLiteral("All services"), [&] { ++lowerDismissed; }, lower);
    auto* upper = new QWidget;
    new BackButton(QStringLiteral("Other"), [&] { ++upperDismissed; }, upper);
    stack->addWidget(lower);
    stack->addWidget(upper);
    // Only the upper page is current; the lower one stays in the stack, hidden.
    stack->setCurrentWidget(upper);
    window.show();
    window.activateWindow();
    // The window has to be active before key clicks reach its focus chain.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(upperDismissed, 1);
    EXPECT_EQ(lowerDismissed, 0);

    // After the switch, Escape goes to the lower page's button and the upper count stays at 1.
    stack->setCurrentWidget(lower);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(upperDismissed, 1);
    EXPECT_EQ(lowerDismissed, 1);
}

TEST(BackButton, DrawsTheChevronAndTitleInTheSecondaryColour) {
    for (const Look look : {Look::light, Look::dark}) {
        BackButton button(QStringLiteral("All services"), [] {});
        // The 8×4 margin leaves window background around the button.
        const QImage image = testing::render(button, button.sizeHint() + QSize(8, 4), look);
        testing::keepPng(image, QStringLiteral("BackButton-%1").arg(QString::fromLatin1(testing::lookName(look))));
        // A pixel fully covered by the secondary colour shows that colour laid over the window
        // colour, so that blend is the colour searched for.
        const QColor expected =
            testing::over(foregroundColor(Foreground::secondary, testing::paletteFor(look)),
                          testing::paletteFor(look).color(QPalette::Window));
        // Some pixel of the drawing carries the secondary colour at full coverage.
        EXPECT_TRUE(testing::anyPixel(image, expected)) << testing::lookName(look);
    }
}

}  // namespace
}  // namespace outlayer
