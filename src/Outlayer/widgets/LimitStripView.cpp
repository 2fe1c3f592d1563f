/*
 * Builds a fixed column from the cards given at construction: a divider, then one row per card
 * with a symbol, a name label and a limit label packed to the left. Nothing rebuilds the rows
 * afterwards. All the widgets are children of this view or of its rows, so they are deleted along
 * with it.
 */
#include "Outlayer/widgets/LimitStripView.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Divider.h"
#include "Outlayer/widgets/FontRoles.h"
#include "Outlayer/widgets/SharedLine.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolView.h"

#include "OutlayerUI/notices/SpendLimitText.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace outlayer {
namespace {

constexpr int kRowSpacing = 6;

}  // namespace

LimitStripView::LimitStripView(std::vector<LimitCard> cards, std::vector<ServiceItem> items, QWidget* parent)
    : QWidget(parent), cards_(std::move(cards)), items_(std::move(items)) {
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    column->setContentsMargins(kDefaultPadding, 0, kDefaultPadding, 6);
    column->addWidget(new Divider(this));
    const QFont caption2 = FontRoles::font(FontRole::caption2);
    // The symbol is as tall as one caption2 line, so it matches the text beside it.
    const int symbolSize = QFontMetrics(caption2).height();
    for (const LimitCard& card : cards_) {
        auto* row = new QWidget(this);
        // Each row is named by its card key, so it can be looked up by that key among the
        // children.
        row->setObjectName(QString::fromStdString(ProviderInfo::cardKey(card.providerID, card.instanceKey)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(kRowSpacing);
        line->addWidget(new SymbolView(SpendLimitText::symbol(card.level), SpendLimitText::tint(card.level), symbolSize, row));
        auto* name = new StyledLabel(SpendLimitText::displayName(card, items_), FontRole::caption2, FontWeight::medium,
                                     Foreground::primary, StyledLabel::Lines::oneLineTruncated, row);
        auto* label = new StyledLabel(SpendLimitText::cardLabel(card), FontRole::caption2, std::nullopt,
                                      NamedColor::secondary, StyledLabel::Lines::oneLineTruncated, row);
        line->addWidget(name);
        line->addWidget(label);
        // The stretch keeps the name and the label at the left instead of spreading them across
        // the row.
        line->addStretch(1);
        // The width passed in is the symbol plus two row spacings: a 13-point caption2 line gives
        // 13 + 2 × 6 = 25.
        SharedLine::attach(*row, *name, *label, symbolSize + 2 * kRowSpacing);
        column->addWidget(row);
    }
}

}  // namespace outlayer
