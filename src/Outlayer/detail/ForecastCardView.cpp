/*
 * Lays out ForecastCardValues inside a SectionCard: the section label first, then a vertical stack
 * per block. Each stack holds a top row (hero amount, optional currency code, stretch, optional
 * change label), then the ForecastBarView, then the used text. The widgets are made without
 * parents and are taken over once their layouts are added into the card's column.
 */
#include "Outlayer/detail/ForecastCardView.h"

#include "Outlayer/detail/DetailText.h"
#include "Outlayer/detail/ForecastBarView.h"
#include "Outlayer/widgets/HeroAmount.h"
#include "Outlayer/widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace outlayer {
namespace {

constexpr int changeIconSize = 9;

// The change against last month: the arrow, then the title.
QWidget* changeLabel(const ForecastCardValues::ChangeLabel& change) {
    // The container lets the arrow and the title sit in the top row as one widget, aligned to the
    // bottom with the rest.
    auto* container = new QWidget;
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(new SymbolView(change.symbol, NamedColor::secondary, changeIconSize), 0, Qt::AlignVCenter);
    row->addWidget(new DetailText(change.title, {.role = FontRole::caption2, .foreground = Foreground::secondary}));
    return container;
}

}  // namespace

ForecastCardView::ForecastCardView(const ForecastCardValues& values, const std::string& locale, QWidget* parent)
    : SectionCard(10, parent) {
    column().addWidget(sectionLabel(ForecastCardValues::sectionLabel));
    for (const ForecastCardValues::Block& block : values.blocks) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(6);
        auto* top = new QHBoxLayout;
        // Bottom alignment puts the small code text and the change label on the large amount's
        // lower edge.
        top->addWidget(new HeroAmount({.value = block.forecast, .size = 22, .currency = block.currency, .locale = locale}),
                       0, Qt::AlignBottom);
        if (block.codeText) {
            top->addWidget(new DetailText(*block.codeText, {.role = FontRole::caption2, .foreground = Foreground::secondary}),
                           0, Qt::AlignBottom);
        }
        // The stretch pushes the change label to the right edge, whether or not a code is shown.
        top->addStretch(1);
        if (block.change) {
            top->addWidget(changeLabel(*block.change), 0, Qt::AlignBottom);
        }
        stack->addLayout(top);
        // The bar's expanding width policy makes it span the stack's full width.
        stack->addWidget(new ForecastBarView(block.bar));
        stack->addWidget(new DetailText(block.usedText, {.role = FontRole::caption, .foreground = Foreground::secondary}));
        column().addLayout(stack);
    }
}

}  // namespace outlayer
