/*
 * Tests where a popup is placed, how the popup host sizes itself and handles its content and
 * content factory, the colour-scheme watcher and the tray's template icon. Placement is a plain
 * function of anchor, popup size and free area, so every expected rectangle can be traced by hand.
 */
#include "Outlayer/shell/ColorScheme.h"
#include "Outlayer/shell/PopupHost.h"
#include "Outlayer/shell/TrayIcons.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace outlayer {
namespace {

TEST(PopupPlacement, HangsUnderTheAnchorInsideTheFreeArea) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect underTopPanel(0, 28, 1920, 1052);
    const QRect besideBottomPanel(0, 0, 1920, 1040);
    struct Case {
        const char* what;
        QPoint anchor;
        QRect available;
        QRect expected;
    };
    // The popup is centred on the anchor's x and then moved inside the free area. At x 1000 its
    // left edge is 1000 - 220 = 780. At 1910 it would end at 2130, so it is pushed in to 1920 -
    // 440 = 1480. An anchor at a bottom panel's edge, 1040, puts it above: 1040 - 420 = 620. A 400
    // by 300 area shrinks the size itself.
    const std::vector<Case> cases{
        {"centred under a top panel's item", QPoint(1000, 28), underTopPanel, QRect(780, 28, 440, 420)},
        {"pushed in from the right edge", QPoint(1910, 28), underTopPanel, QRect(1480, 28, 440, 420)},
        {"pushed in from the left edge", QPoint(5, 28), underTopPanel, QRect(0, 28, 440, 420)},
        {"above a bottom panel's item", QPoint(1000, 1040), besideBottomPanel, QRect(780, 620, 440, 420)},
        {"kept off the top panel", QPoint(1000, 3), underTopPanel, QRect(780, 28, 440, 420)},
        {"at a cursor mid-screen", QPoint(960, 500), screen, QRect(740, 500, 440, 420)},
        {"shrunk to a small screen", QPoint(100, 0), QRect(0, 0, 400, 300), QRect(0, 0, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placePopup(c.anchor, QSize(440, 420), c.available), c.expected);
    }
}

TEST(PopupPlacement, WithoutAPointHangsAtThePanelsItemEnd) {
    const QRect screen(0, 0, 1280, 800);
    struct Case {
        const char* what;
        QRect available;
        Qt::LayoutDirection direction;
        QRect expected;
    };
    // Without a click position, itemEndAnchor finds the panel from the gap between screen and free
    // area, and from the layout direction. A top panel at the right gives 1280 - 440 = 840, and a
    // bottom one gives 760 - 420 = 340. When there are panels at top and bottom the top wins. A
    // side panel alone puts the popup at its top, whichever the direction.
    const std::vector<Case> cases{
        {"under a top panel, at the right", QRect(0, 28, 1280, 772), Qt::LeftToRight, QRect(840, 28, 440, 420)},
        {"above a bottom panel, at the right", QRect(0, 0, 1280, 760), Qt::LeftToRight, QRect(840, 340, 440, 420)},
        {"under a top panel, right to left", QRect(0, 28, 1280, 772), Qt::RightToLeft, QRect(0, 28, 440, 420)},
        {"panels at top and bottom: the top", QRect(0, 28, 1280, 732), Qt::LeftToRight, QRect(840, 28, 440, 420)},
        {"no strip reserved: the top right", screen, Qt::LeftToRight, QRect(840, 0, 440, 420)},
        {"beside a left panel, at its top", QRect(48, 0, 1232, 800), Qt::LeftToRight, QRect(48, 0, 440, 420)},
        {"beside a left panel, right to left", QRect(48, 0, 1232, 800), Qt::RightToLeft, QRect(48, 0, 440, 420)},
        {"beside a right panel, at its top", QRect(0, 0, 1232, 800), Qt::LeftToRight, QRect(792, 0, 440, 420)},
        {"beside a right panel, right to left", QRect(0, 0, 1232, 800), Qt::RightToLeft, QRect(792, 0, 440, 420)},
        {"a top panel and a left one: the top", QRect(48, 28, 1232, 772), Qt::LeftToRight, QRect(840, 28, 440, 420)},
        {"a bottom panel and a right one: the bottom", QRect(0, 0, 1232, 760), Qt::LeftToRight,
         QRect(792, 340, 440, 420)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placePopup(itemEndAnchor(screen, c.available, c.direction), QSize(440, 420), c.available), c.expected);
    }
}

TEST(PopupHost, StartsAt440By420AndTakesTheHeightItsContentAsksFor) {
    PopupHost host;
    EXPECT_TRUE(host.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(host.size(), QSize(440, 420));
    auto* content = new QLabel(QStringLiteral("dashboard"));
    host.setContent(content);
    EXPECT_EQ(host.content(), content);

    QSignalSpy shown(&host, &PopupHost::aboutToShow);
    QSignalSpy closed(&host, &PopupHost::closed);
    host.showAt(QPoint(300, 30));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(host.isVisible());
    // A height set while the popup is shown applies at once, and the width stays 440.
    host.setContentHeight(300);
    EXPECT_EQ(host.size(), QSize(440, 300));
    // Saved as an image to look at by hand; nothing is compared against it.
    host.grab().save(QStringLiteral(OUTLAYER_TEST_BINARY_DIR "/popup-host.png"));

    // A second click on the item closes it.
    host.toggleAt(QPoint(300, 30));
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(closed.count(), 1);

    // A new content replaces (and frees) the old one.
    QPointer<QLabel> old = content;
    host.setContent(new QLabel(QStringLiteral("other")));
    // The QPointer is null once the host has deleted the old label.
    EXPECT_TRUE(old.isNull());
}

TEST(PopupHost, ShrinksWhenAFixedHeightContentAsksForLess) {
    // The popover's root holds a fixed height: the host follows it down as well as up.
    PopupHost host;
    auto* content = new QWidget;
    content->setFixedSize(440, 620);
    host.setContent(content);
    host.setContentHeight(620);
    host.showAt(QPoint(300, 30));
    // Pending events are handled so that a layout pass runs; the height must stay at 620.
    QApplication::processEvents();
    EXPECT_EQ(host.height(), 620);

    content->setFixedHeight(420);
    host.setContentHeight(420);
    EXPECT_EQ(host.size(), QSize(440, 420));
    // The layout pass must not push the host back above the content's new fixed height.
    QApplication::processEvents();
    EXPECT_EQ(host.size(), QSize(440, 420));

    content->setFixedHeight(620);
    host.setContentHeight(620);
    EXPECT_EQ(host.size(), QSize(440, 620));
    host.close();
}

TEST(PopupHost, MakesItsContentOnTheFirstShowOnlyAndTakesTheHeightReportedMeanwhile) {
    PopupHost host;
    int made = 0;
    host.setContentFactory([&] {
        ++made;
        // The factory reports a height while it runs, and the first show must already use it.
        host.setContentHeight(300);
        return new QLabel(QStringLiteral("dashboard"));
    });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(host.content(), nullptr);

    QSignalSpy shown(&host, &PopupHost::aboutToShow);
    // Listeners to aboutToShow run only after the factory has made the content.
    QObject::connect(&host, &PopupHost::aboutToShow, &host, [&] {
        EXPECT_NE(host.content(), nullptr) << "whoever listens sees the content already there";
    });
    host.showAt(QPoint(300, 30));
    ASSERT_EQ(made, 1);
    QWidget* content = host.content();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(host.size(), QSize(440, 300)) << "the first show already has the content's height";

    host.close();
    host.showAt(QPoint(300, 30));
    // The second show reuses the first content and does not call the factory again.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(host.content(), content);
    EXPECT_EQ(shown.count(), 2);
    host.close();

    // Content set directly wins over a factory not used yet.
    PopupHost direct;
    direct.setContentFactory([&] {
        ++made;
        return new QLabel(QStringLiteral("late"));
    });
    auto* label = new QLabel(QStringLiteral("now"));
    direct.setContent(label);
    direct.showAt(QPoint(300, 30));
    EXPECT_EQ(direct.content(), label);
    // The count is still 1 from the first host: the second host's factory never ran.
    EXPECT_EQ(made, 1);
    direct.close();
}

TEST(ColorScheme, FollowsThePaletteAndSignalsOnlyChanges) {
    const QPalette original = QApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QApplication::setPalette(light);
    ColorScheme scheme;
    EXPECT_FALSE(scheme.isDark());
    QSignalSpy changed(&scheme, &ColorScheme::darkChanged);

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 34));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    // The same dark palette is set a second time; nothing changes then, so exactly one signal is
    // expected.
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    ASSERT_EQ(changed.count(), 1);
    // The signal's first argument carries the new state, true for dark.
    EXPECT_TRUE(changed.front().front().toBool());
    EXPECT_TRUE(scheme.isDark());
    QApplication::setPalette(original);
}

TEST(TrayIcons, TheTemplateTakesTheColourItIsGiven) {
    const QImage image = TrayIcons::templateIcon(QColor(0, 120, 255)).pixmap(64, 64).toImage();
    image.save(QStringLiteral(OUTLAYER_TEST_BINARY_DIR "/tray-template.png"));
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only fully opaque pixels are counted, and each must match the given colour exactly.
            if (pixel.alpha() == 255) {
                ++painted;
                EXPECT_EQ(pixel.rgb(), QColor(0, 120, 255).rgb());
            }
        }
    }
    // Drawn, and not a filled square.
    EXPECT_GT(painted, 64 * 64 / 10);
    EXPECT_LT(painted, 64 * 64 / 2);
    // The application icon must also yield a 64 by 64 pixmap.
    EXPECT_FALSE(TrayIcons::applicationIcon().pixmap(64, 64).isNull());
}

}  // namespace
}  // namespace outlayer
