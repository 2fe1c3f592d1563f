#include "Outlayer/widgets/FullMessageReveal.h"
#include "Outlayer/widgets/StyledLabel.h"

#include "QtTestSupport.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

QWidget* longText(const QString& text) {
    return new StyledLabel(text, FontRole::caption, std::nullopt, Foreground::primary, StyledLabel::Lines::wrap);
}

struct TwoRows {
    QWidget window;
    RevealSelection selection;
    QLabel* first = new QLabel(QStringLiteral("first"));
    QLabel* second = new QLabel(QStringLiteral("second"));
    FullMessageReveal* firstReveal = nullptr;
    FullMessageReveal* secondReveal = nullptr;

    explicit TwoRows(const QString& detail = QStringLiteral("the whole text")) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        firstReveal = FullMessageReveal::attach(*first, selection, "a", [detail] { return longText(detail); });
        secondReveal = FullMessageReveal::attach(*second, selection, "b", [detail] { return longText(detail); });
        window.resize(300, 100);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

bool shown(const FullMessageReveal& reveal) { return reveal.popover() != nullptr && reveal.popover()->isVisible(); }

TEST(FullMessageReveal, AClickTogglesAndOpeningAnotherRowClosesTheFirst) {
    TwoRows rows;
    EXPECT_FALSE(shown(*rows.firstReveal));

    QTest::mouseClick(rows.first, Qt::LeftButton);
    EXPECT_TRUE(shown(*rows.firstReveal));
    EXPECT_EQ(rows.selection.key(), std::optional<std::string>("a"));

    // The other row's binding reads the same key: opening it closes the first.
    rows.selection.setKey("b");
    EXPECT_FALSE(shown(*rows.firstReveal));
    EXPECT_TRUE(shown(*rows.secondReveal));
    // Closing the first did not write over the key of the second.
    EXPECT_EQ(rows.selection.key(), std::optional<std::string>("b"));

    // Closed from outside (as a click elsewhere does): the binding learns it.
    rows.secondReveal->popover()->close();
    EXPECT_FALSE(shown(*rows.secondReveal));
    EXPECT_EQ(rows.selection.key(), std::nullopt);

    // A click on a row whose popover is open closes it.
    rows.selection.setKey("a");
    ASSERT_TRUE(shown(*rows.firstReveal));
    QTest::mouseClick(rows.first, Qt::LeftButton);
    EXPECT_FALSE(shown(*rows.firstReveal));
    EXPECT_EQ(rows.selection.key(), std::nullopt);
}

TEST(FullMessageReveal, ALongTextWrapsWithinTheWidthAndIsNeverCut) {
    const QString text = QStringLiteral("Last refresh failed because the provider answered with an error. ").repeated(6);
    TwoRows rows(text);
    rows.selection.setKey("a");
    QWidget* popover = rows.firstReveal->popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->width(), FullMessageReveal::kWidth);
    auto* label = popover->findChild<StyledLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->shownText(), text);
    // The label gets the width less the padding, and the height all its wrapped lines need.
    const int inner = FullMessageReveal::kWidth - 2 * FullMessageReveal::kPadding;
    EXPECT_LE(label->width(), inner);
    const QRect needed = QFontMetrics(label->font()).boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, text);
    EXPECT_GT(needed.height(), 3 * QFontMetrics(label->font()).height());
    EXPECT_GE(label->height(), needed.height());
    // Hangs under the view (the window system may shift it by its frame).
    EXPECT_NEAR(popover->geometry().top(), rows.first->mapToGlobal(QPoint(0, rows.first->height())).y(), 3);
}

}  // namespace
}  // namespace outlayer
