#include "Outlayer/detail/DetailText.h"
#include "Outlayer/widgets/FullMessageReveal.h"
#include "Outlayer/widgets/StyledLabel.h"

#include "QtTestSupport.h"
#include "WidgetRendering.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// The box holding every pixel of `image` inside `area` (layout units) that differs from the area's
// colour at its top-left corner, in layout units.
QRect inkBox(const QImage& image, const QRect& area) {
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels(QPoint(static_cast<int>(area.left() * ratio), static_cast<int>(area.top() * ratio)),
                       QPoint(static_cast<int>((area.right() + 1) * ratio) - 1, static_cast<int>((area.bottom() + 1) * ratio) - 1));
    const QColor background = image.pixelColor(pixels.topLeft());
    QRect box;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (!testing::sameColor(image.pixelColor(x, y), background, 40)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return QRect(QPoint(static_cast<int>(box.left() / ratio), static_cast<int>(box.top() / ratio)),
                 QPoint(static_cast<int>(box.right() / ratio), static_cast<int>(box.bottom() / ratio)));
}

TEST(FullMessageReveal, TheWholeTextShowsAtTheInnerWidthAndThePopoverIsAsTallAsIt) {
    const QString notice =
        QStringLiteral("Not updated: Hetzner Cloud (2d) and Vercel (5d) \u2014 refresh for the latest numbers");
    const std::vector<QString> texts{
        QStringLiteral("Short."),
        notice,
        QStringLiteral("Last refresh failed because the provider answered with an error. ").repeated(5).trimmed(),
    };
    // The kinds of content the application reveals: one wrapping label, a stack of them, a detail text.
    struct Content {
        const char* what;
        std::function<QWidget*(const QString&)> make;
    };
    const std::vector<Content> contents{
        {"a label", [](const QString& text) { return longText(text); }},
        {"a stack of labels",
         [](const QString& text) {
             auto* stack = new QWidget;
             auto* column = new QVBoxLayout(stack);
             column->setContentsMargins(0, 0, 0, 0);
             column->setSpacing(6);
             column->addWidget(longText(text));
             column->addWidget(longText(QStringLiteral("As of 10:00")));
             return stack;
         }},
        {"a detail text",
         [](const QString& text) { return new DetailText(text, {.role = FontRole::caption, .wraps = true}); }},
    };
    for (const Content& content : contents) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(content.what) + ": " + text.toStdString());
            QWidget view;
            RevealSelection selection;
            auto* reveal = FullMessageReveal::attach(view, selection, "a", [&] { return content.make(text); });
            view.resize(120, 20);
            view.move(20, 20);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            selection.setKey("a");
            QWidget* popover = reveal->popover();
            ASSERT_NE(popover, nullptr);
            QApplication::processEvents();
            EXPECT_EQ(popover->width(), FullMessageReveal::kWidth);

            // Every text takes the whole width inside the padding, holds all its lines and lies
            // inside the padding; the lowest ends one padding above the popover's bottom.
            const QRect inner = popover->contentsRect().adjusted(FullMessageReveal::kPadding, FullMessageReveal::kPadding,
                                                                 -FullMessageReveal::kPadding, -FullMessageReveal::kPadding);
            std::vector<QWidget*> shown;
            for (QWidget* child : popover->findChildren<QWidget*>()) {
                if (qobject_cast<StyledLabel*>(child) != nullptr || qobject_cast<DetailText*>(child) != nullptr) {
                    shown.push_back(child);
                }
            }
            ASSERT_FALSE(shown.empty());
            int lowest = 0;
            for (QWidget* label : shown) {
                const QRect box(label->mapTo(popover, QPoint(0, 0)), label->size());
                EXPECT_EQ(box.width(), inner.width());
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                EXPECT_TRUE(inner.contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
                lowest = std::max(lowest, box.bottom());
            }
            EXPECT_EQ(lowest, inner.bottom());

            const QImage image = testing::render(*popover, popover->size(), testing::Look::light);
            // Inside the frame's own shading.
            const QRect ink = inkBox(image, popover->contentsRect().adjusted(2, 2, -2, -2));
            EXPECT_TRUE(inner.contains(ink)) << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
            if (text.size() > notice.size()) {
                // A long text runs on towards the right padding, not at half the width.
                EXPECT_GT(ink.right(), inner.left() + inner.width() * 3 / 4);
                testing::keepPng(image, QStringLiteral("FullMessageReveal-") + QString::fromLatin1(content.what).replace(' ', '-'));
            }
        }
    }
}

}  // namespace
}  // namespace outlayer
