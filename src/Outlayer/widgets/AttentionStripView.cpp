/*
 * Builds the attention list once from its cards and keeps the scroll area's height matched to the
 * list's natural height. The constructor stacks a divider over a scroll area whose content holds
 * one row per card, each row found by its card key and tied to one shared reveal selection. An
 * event filter on that content calls measure whenever it relays out or resizes, and measure fixes
 * the area's height at the content height, capped at kMaximumHeight.
 */
#include "Outlayer/widgets/AttentionStripView.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/popover/StripHeightKey.h"
#include "Outlayer/widgets/Divider.h"
#include "Outlayer/widgets/SharedLine.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace outlayer {
namespace {

constexpr int kLineSpacing = 6;

}  // namespace

AttentionStripView::AttentionStripView(std::vector<Card> cards, QWidget* parent)
    : QWidget(parent), cards_(std::move(cards)) {
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(kDefaultPadding, 0, kDefaultPadding, 6);
    column->addWidget(new Divider(this));

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Resizable content fills the viewport's width, so lines truncate at the visible width instead
    // of scrolling sideways; the stretch added after the rows keeps them at the top when the
    // content is stretched taller.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->viewport()->setAutoFillBackground(false);
    column->addWidget(scrollArea_);

    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* lines = new QVBoxLayout(content_);
    lines->setSpacing(4);
    lines->setContentsMargins(0, 4, 0, 0);
    const QFont caption2 = FontRoles::font(FontRole::caption2);
    // The symbol is sized to one caption2 line so it matches the labels beside it.
    const int symbolSize = QFontMetrics(caption2).height();
    for (const auto& [provider, health] : cards_) {
        const std::string cardKey = provider.cardKey();
        const std::string name = SegmentHealth::cardName(provider);
        const std::string text = health.tooltip();
        auto* line = new QWidget(content_);
        // The card key as object name is what lineFor looks up; with duplicate keys only one of
        // the lines is found.
        line->setObjectName(QString::fromStdString(cardKey));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kLineSpacing);
        row->addWidget(new SymbolView(health.symbol, health.tint, symbolSize, line));
        auto* nameLabel = new StyledLabel(name, FontRole::caption2, FontWeight::medium, Foreground::primary,
                                          StyledLabel::Lines::oneLineTruncated, line);
        auto* textLabel = new StyledLabel(text, FontRole::caption2, std::nullopt, NamedColor::secondary,
                                          StyledLabel::Lines::oneLineTruncated, line);
        row->addWidget(nameLabel);
        row->addWidget(textLabel);
        row->addStretch(1);
        // The width passed is the symbol plus the row's two 6-unit gaps, e.g. 12 + 2 × 6 = 24 for
        // a 12-unit symbol.
        SharedLine::attach(*line, *nameLabel, *textLabel, symbolSize + 2 * kLineSpacing);
        // Name and text are captured by value because the builder outlives this loop and runs
        // again each time the popover opens.
        FullMessageReveal::attach(*line, expandedCardKey_, cardKey, [name, text] {
            auto* details = new QWidget;
            auto* stack = new QVBoxLayout(details);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(4);
            stack->addWidget(new StyledLabel(name, FontRole::caption, FontWeight::semibold, Foreground::primary,
                                             StyledLabel::Lines::wrap, details));
            stack->addWidget(new StyledLabel(text, FontRole::caption, std::nullopt, NamedColor::secondary,
                                             StyledLabel::Lines::wrap, details));
            return details;
        });
        lines->addWidget(line);
    }
    lines->addStretch(1);
    scrollArea_->setWidget(content_);
    content_->installEventFilter(this);
    // Starts at the initial content height, ceil(min(22, 96)) = 22, before the first measurement.
    scrollArea_->setFixedHeight(static_cast<int>(std::ceil(areaHeight(stripContentHeight_))));
    measure();
}

// E.g. content 40 gives 40; content 130 gives 96, and the vertical scroll bar appears.
double AttentionStripView::areaHeight(double contentHeight) noexcept {
    return std::min(contentHeight, kMaximumHeight);
}

QWidget* AttentionStripView::lineFor(const std::string& cardKey) const {
    // Direct children only: the rows, not the labels inside them.
    return content_->findChild<QWidget*>(QString::fromStdString(cardKey), Qt::FindDirectChildrenOnly);
}

bool AttentionStripView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        measure();
    }
    return QWidget::eventFilter(watched, event);
}

void AttentionStripView::measure() {
    // The content's own height, not the height the scroll area stretches it to.
    StripHeightKey::Value measured = StripHeightKey::defaultValue;
    StripHeightKey::reduce(measured, content_->layout()->sizeHint().height());
    // Returning on an unchanged height ends the cycle in which resizing the scroll area resizes
    // the content, whose Resize event calls measure again.
    if (measured == stripContentHeight_) {
        return;
    }
    stripContentHeight_ = measured;
    scrollArea_->setFixedHeight(static_cast<int>(std::ceil(areaHeight(stripContentHeight_))));
}

}  // namespace outlayer
