#include "Outlayer/widgets/ToggleLook.h"

#include "Outlayer/widgets/NamedColors.h"

#include "WidgetRendering.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

TEST(ToggleLookStyle, OnAndOffRadioButtonsStandClearlyApartInLightAndDark) {
    for (const auto& [name, palette] : testing::twoStatePalettes()) {
        SCOPED_TRACE(name);
        QWidget box;
        box.setPalette(palette);
        auto* row = new QHBoxLayout(&box);
        auto* on = new QRadioButton(QStringLiteral("$283 (MTD)"), &box);
        auto* off = new QRadioButton(QStringLiteral("$283/$20 (MTD/BAL)"), &box);
        row->addWidget(on);
        row->addWidget(off);
        ToggleLookStyle::apply(*on);
        ToggleLookStyle::apply(*off);
        on->setChecked(true);
        box.resize(320, 40);
        box.show();
        const QImage image = testing::renderAsIs(box);
        testing::keepPng(image, QStringLiteral("ToggleLook-radio-") + QString::fromLatin1(name));
        // The indicator's disc: the off one is its field colour through and through; the on one is
        // filled around its dot.
        const auto disc = [&](const QRadioButton& button) {
            QStyleOptionButton option;
            option.initFrom(&button);
            const QRect indicator = button.style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, &button);
            return QRectF(indicator.translated(button.pos()));
        };
        const QRectF onDisc = disc(*on);
        const QColor onFill = testing::pixelAt(image, onDisc.center() - QPointF(onDisc.width() * 0.32, 0));
        const QColor offFill = testing::pixelAt(image, disc(*off).center());
        EXPECT_GE(NamedColors::contrastRatio(onFill, offFill), 3.0)
            << onFill.name().toStdString() << " against " << offFill.name().toStdString();
        // The on disc's dot reads on its fill.
        EXPECT_GE(NamedColors::contrastRatio(testing::pixelAt(image, onDisc.center()), onFill), 3.0);
        // The off disc is no solid dark blot: it is the field colour inside a visible edge.
        EXPECT_TRUE(testing::sameColor(offFill, ToggleLook::offFill(palette), 8)) << offFill.name().toStdString();
        const QColor edge = testing::over(ToggleLook::offEdge(palette), ToggleLook::offFill(palette));
        EXPECT_TRUE(testing::anyPixel(image, edge, 40, disc(*off)));
    }
}

}  // namespace
}  // namespace outlayer
