/*
 * Tests ScreenFit. keptInside is checked as a pure placement rule against fixed rectangles. On the
 * real primary screen, a FullMessageReveal popover and a menu opened with popUp are checked to
 * stay inside the available area at anchors near each edge. Menus handed to popUp are checked to
 * delete themselves however they close. anchors and pointFor turn fractional positions into pixel
 * points on the screen.
 */
#include "Outlayer/widgets/FullMessageReveal.h"
#include "Outlayer/widgets/ScreenFit.h"
#include "Outlayer/widgets/StyledLabel.h"

#include "QtTestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace outlayer {
namespace {

QString text(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

TEST(ScreenFit, AFrameIsMovedLeftOrUpJustEnoughToStayInsideTheArea) {
    // A 1280x800 screen under a 28 high panel, and a second screen to its right.
    const QRect laptop(0, 28, 1280, 772);
    const QRect second(1280, 0, 1920, 1080);
    const QSize reveal(396, 120);
    struct Case {
        const char* what;
        QRect available;
        QPoint wanted;
        QSize size;
        QPoint placed;
    };
    // A frame is shifted back by exactly its overflow. For example, 1262 + 396 overruns 1280, so x
    // becomes 1280 − 396 = 884, and 760 + 120 overruns 800, so y becomes 680. When the frame is
    // larger than the area, the area's top-left corner wins.
    const std::vector<Case> cases{
        {"inside, untouched", laptop, {400, 300}, reveal, {400, 300}},
        {"touching the right edge, untouched", laptop, {884, 300}, reveal, {884, 300}},
        {"past the right edge", laptop, {1262, 300}, reveal, {884, 300}},
        {"past the bottom edge", laptop, {400, 760}, reveal, {400, 680}},
        {"past the bottom right corner", laptop, {1270, 790}, reveal, {884, 680}},
        {"before the left edge", laptop, {-30, 300}, reveal, {0, 300}},
        {"under the panel", laptop, {400, 5}, reveal, {400, 28}},
        {"past the right edge of the second screen", second, {3150, 500}, reveal, {2804, 500}},
        {"on the second screen near its left edge", second, {1285, 1000}, reveal, {1285, 960}},
        {"wider and taller than the area: its beginning shows", laptop, {900, 500}, {1500, 900}, {0, 28}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenFit::keptInside(c.wanted, c.size, c.available), c.placed) << c.what;
    }
}

// Where a popup is asked to open, relative to the screen's available area.
struct Anchor {
    const char* what;
    // Fractions of the available width and height; 1 is the far edge.
    double x;
    double y;
};

const std::vector<Anchor>& anchors() {
    static const std::vector<Anchor> table{
        {"top left", 0.0, 0.0},       {"middle", 0.5, 0.5},          {"right edge", 1.0, 0.3},
        {"bottom edge", 0.3, 1.0},    {"bottom right", 1.0, 1.0},    {"just inside the right", 0.97, 0.5},
    };
    return table;
}

QPoint pointFor(const Anchor& anchor, const QRect& available) {
    // Scaling by width − 1 puts a fraction of 1 on the last column and row, still inside the area.
    return {available.left() + static_cast<int>(anchor.x * (available.width() - 1)),
            available.top() + static_cast<int>(anchor.y * (available.height() - 1))};
}

TEST(ScreenFit, RevealsAndContextMenusOpenInsideTheScreenNearEachEdge) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    for (const Anchor& anchor : anchors()) {
        SCOPED_TRACE(anchor.what);
        const QPoint at = pointFor(anchor, available);

        // A reveal hanging under a small view whose corner is at the anchor.
        QLabel view(QStringLiteral("?"));
        RevealSelection selection;
        auto* reveal = FullMessageReveal::attach(view, selection, "a", [] {
            return new StyledLabel(QStringLiteral("Promotional credits apply before any paid usage is billed. ").repeated(3),
                                   FontRole::caption, std::nullopt, Foreground::primary, StyledLabel::Lines::wrap);
        });
        view.resize(16, 16);
        // The view is moved back by 16 × the fraction, so at a fraction of 1 the 16-pixel view
        // ends at the anchor instead of running past the screen.
        view.move(at - QPoint(static_cast<int>(16 * anchor.x), static_cast<int>(16 * anchor.y)));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Setting the key that the reveal was attached with opens its popover, and nullopt closes
        // it again before the next anchor.
        selection.setKey("a");
        ASSERT_NE(reveal->popover(), nullptr);
        const QRect popover = reveal->popover()->frameGeometry();
        EXPECT_TRUE(available.contains(popover)) << text(popover).toStdString() << " on " << text(available).toStdString();
        // Where there is room it hangs right under the view.
        const QRect viewBox = view.geometry();
        // QRect::right() is left + width − 1, so + 1 gives the first column past the area.
        if (viewBox.left() + popover.width() <= available.right() + 1) {
            EXPECT_EQ(popover.left(), viewBox.left());
        }
        if (viewBox.bottom() + popover.height() <= available.bottom()) {
            EXPECT_EQ(popover.top(), viewBox.bottom() + 1);
        }
        selection.setKey(std::nullopt);

        // A context menu asked for at the anchor.
        QWidget owner;
        // The menu has a parent, but popUp takes it through the unique_ptr and from then on owns
        // its lifetime.
        auto menu = std::make_unique<QMenu>(&owner);
        menu->addAction(QStringLiteral("Refresh A Service With A Rather Long Name"));
        menu->addAction(QStringLiteral("Second"));
        const QPointer<QMenu> shown(menu.get());
        ScreenFit::popUp(std::move(menu), at);
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(available.contains(shown->frameGeometry()))
            << text(shown->frameGeometry()).toStdString() << " on " << text(available).toStdString();
        // Closing it deletes it; nothing else holds it.
        shown->close();
        // Closing schedules a deferred delete, and flushing those events lets the QPointer see the
        // deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull());
    }
}

TEST(ScreenFit, AContextMenuIsDeletedHoweverItCloses) {
    struct Case {
        const char* what;
        std::function<void(QMenu&)> close;
        bool chosen;
    };
    const std::vector<Case> cases{
        {"an entry is chosen",
         [](QMenu& menu) {
             // The click lands on the centre of the first and only entry, so it triggers that
             // entry.
             QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(menu.actions().front()).center());
         },
         true},
        {"Escape", [](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_Escape); }, false},
        {"a click outside it", [](QMenu& menu) { QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(-5, -5)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        auto menu = std::make_unique<QMenu>(&owner);
        bool chosen = false;
        QObject::connect(menu->addAction(QStringLiteral("Refresh")), &QAction::triggered, [&chosen] { chosen = true; });
        const QPointer<QMenu> shown(menu.get());
        ScreenFit::popUp(std::move(menu), QPoint(100, 100));
        ASSERT_TRUE(testing::waitUntil([&] { return shown && shown->isVisible(); }));
        c.close(*shown);
        // The owner stays: only the menu's own closing may delete it.
        EXPECT_TRUE(testing::waitUntil([&] { return shown.isNull(); }));
        EXPECT_EQ(chosen, c.chosen);
    }
}

}  // namespace
}  // namespace outlayer
