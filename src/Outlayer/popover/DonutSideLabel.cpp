/*
 * Draws the label beside one donut ring: a name line with an optional symbol, then an amount line
 * and, when present, limit and balance-left lines, all at one shared font size fitted to the box
 * width. setRows, setSide and setBoxWidth store their value and rebuild the content only when it
 * changed or was never built. rebuildRows recreates every label, then fitRows shrinks the fonts.
 * Hover, left click and context menu are forwarded to callbacks with the label's id; setDimmed
 * adds an opacity effect.
 */
#include "Outlayer/popover/DonutSideLabel.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Divider.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/ScreenFit.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolView.h"

#include "OutlayerKit/dashboard/DonutLabelFit.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace outlayer {
namespace {

constexpr int kRowSpacing = 1;
// The name-row spacing and symbol size are used by both the layout and fitRows' width sum, so the
// measured width and the drawn width match.
constexpr int kNameRowSpacing = 3;
constexpr int kSymbolSize = 10;

// A figure line: never cut. When it is too wide for the box even in the smallest font, it wraps at its
// spaces, aligned toward the ring like the rest of the column.
StyledLabel* figureRow(const std::string& text, TextColor color, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new StyledLabel(text, FontRole::caption2, std::nullopt, color, StyledLabel::Lines::wrap, parent);
    label->useMonospacedDesign();
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QFont atSize(QFont font, double points) {
    font.setPointSizeF(points);
    return font;
}

double pointSize(const QFont& font) {
    // pointSizeF is -1 for a font set in pixels; QFontInfo then gives the resolved point size.
    return font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
}

// The width a text takes in whole pixels, as a label measures it.
double advance(const QFont& font, const QString& text) {
    // Rounding up matches the label's whole-pixel width, so a line measured as fitting is not
    // clipped by a fraction of a pixel.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

}  // namespace

DonutSideLabel::DonutSideLabel(std::string id, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), callbacks_(std::move(callbacks)) {
    assertMainThread();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

DonutSideLabel::~DonutSideLabel() {
    // Ends a hover still in progress, so the donut keeps no highlight for a label that is gone.
    if (hovered_ && callbacks_.hoverEnded) {
        callbacks_.hoverEnded(id_);
    }
}

void DonutSideLabel::setRows(const SpendingDonutValues::LabelRows& rows) {
    assertMainThread();
    // A null content_ means the label was never built, so the first call always builds, even with
    // equal rows.
    if (content_ != nullptr && rows == rows_) {
        return;
    }
    rows_ = rows;
    rebuildRows();
}

void DonutSideLabel::setSide(DonutLabelLayout::Side side) {
    assertMainThread();
    if (content_ != nullptr && side == side_) {
        return;
    }
    side_ = side;
    rebuildRows();
}

void DonutSideLabel::setDimmed(bool dimmed) {
    assertMainThread();
    // Returning on no change keeps a second effect from replacing the first needlessly.
    if (dimmed == dimmed_) {
        return;
    }
    dimmed_ = dimmed;
    if (dimmed_) {
        dimming_ = new QGraphicsOpacityEffect(this);
        dimming_->setOpacity(SpendingDonutValues::dimmedLabelOpacity);
        setGraphicsEffect(dimming_);
    } else {
        // Setting a null effect makes the widget delete its current effect, so dimming_ is only
        // cleared here, not deleted.
        setGraphicsEffect(nullptr);
        dimming_ = nullptr;
    }
}

void DonutSideLabel::rebuildRows() {
    if (content_ != nullptr) {
        column_->removeWidget(content_);
        // Deleting the content also deletes its labels, so name_ and figures_ dangle until they
        // are reassigned below.
        delete content_;
    }
    // Text aligns toward the ring: a label on the ring's right side aligns left, one on its left
    // side aligns right.
    const Qt::Alignment alignment = side_ == DonutLabelLayout::Side::right ? Qt::AlignLeft : Qt::AlignRight;
    content_ = new QWidget(this);
    auto* rows = new QVBoxLayout(content_);
    // The box reaches the page's edge on its outer side: the texts keep the page's inset there.
    const bool right = side_ == DonutLabelLayout::Side::right;
    // Example: on the right side the margins are (0, 0, inset, 0); on the left they are (inset, 0,
    // 0, 0).
    rows->setContentsMargins(right ? 0 : kDefaultPadding, 0, right ? kDefaultPadding : 0, 0);
    rows->setSpacing(kRowSpacing);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(kNameRowSpacing);
    nameRow->setContentsMargins(0, 0, 0, 0);
    name_ = new StyledLabel(rows_.name, FontRole::caption2, FontWeight::semibold, Foreground::primary,
                            StyledLabel::Lines::oneLineTruncated, content_);
    name_->setObjectName(QStringLiteral("name"));
    nameRow->addWidget(name_, 0, Qt::AlignVCenter);
    hasSymbol_ = rows_.symbol.has_value();
    if (rows_.symbol) {
        auto* symbol = new SymbolView(*rows_.symbol, rows_.symbolTint, kSymbolSize, content_);
        symbol->setAccessibleName(PlainText::fromUtf8(rows_.symbolLabel));
        nameRow->addWidget(symbol, 0, Qt::AlignVCenter);
    }
    if (right) {
        nameRow->addStretch(1);
    } else {
        // On the left side the stretch comes first, pushing the name and symbol against the edge
        // nearest the ring.
        nameRow->insertStretch(0, 1);
    }
    rows->addLayout(nameRow);
    // The old labels died with the old content, so the list restarts before the new ones are
    // added.
    figures_.clear();
    figures_.push_back(figureRow(rows_.amount, Foreground::secondary, alignment, content_));
    if (rows_.limit) {
        figures_.push_back(figureRow(*rows_.limit, rows_.limitColor, alignment, content_));
    }
    if (rows_.balanceLeft) {
        figures_.push_back(figureRow(*rows_.balanceLeft, Foreground::tertiary, alignment, content_));
    }
    for (StyledLabel* figure : figures_) {
        rows->addWidget(figure);
    }
    fitRows();
    column_->addWidget(content_);
    // A layout shows a widget added to a shown parent only later, from the event loop.
    content_->show();
    PlainText::setToolTip(*this, PlainText::fromUtf8(rows_.tooltip));
    setAccessibleName(PlainText::fromUtf8(rows_.name));
}

void DonutSideLabel::setBoxWidth(int width) {
    assertMainThread();
    // The fixed width is set on every call, but the rows are rebuilt only when the width differs.
    setFixedWidth(width);
    if (width != boxWidth_) {
        boxWidth_ = width;
        if (content_ != nullptr) {
            rebuildRows();
        }
    }
}

void DonutSideLabel::fitRows() {
    const QFont nameFont = name_->font();
    fontSize_ = pointSize(nameFont);
    // With no box width set yet, the labels keep their role's font size, recorded in fontSize_.
    if (boxWidth_ < 0) {
        return;
    }
    const QMargins margins = content_->layout()->contentsMargins();
    // The usable width is the box minus the inset on the outer side.
    const double width = boxWidth_ - margins.left() - margins.right();
    std::vector<DonutLabelFit::LineWidth> lines;
    const QString name = name_->text();
    const double symbol = hasSymbol_ ? kNameRowSpacing + kSymbolSize : 0;
    // The name line adds the gap and symbol width, 3 + 10 = 13 pixels, when there is a symbol. The
    // lambda captures locals by reference, which is valid only because the fit runs within this
    // function.
    lines.emplace_back([&nameFont, &name, symbol](double size) { return advance(atSize(nameFont, size), name) + symbol; });
    for (const StyledLabel* figure : figures_) {
        // Each figure's font and text are copied into its lambda.
        lines.emplace_back([font = figure->font(), text = figure->text()](double size) {
            return advance(atSize(font, size), text);
        });
    }
    // One size for every line, chosen by DonutLabelFit from these width functions, starting from
    // the name's current size.
    fontSize_ = DonutLabelFit::fontSize(lines, width, fontSize_);
    name_->setFont(atSize(nameFont, fontSize_));
    for (StyledLabel* figure : figures_) {
        figure->setFont(atSize(figure->font(), fontSize_));
    }
}

QStringList DonutSideLabel::rowTexts() const {
    QStringList texts;
    if (content_ != nullptr) {
        // Collects the texts of every styled label under the content, the name included; none
        // before the first build.
        for (const StyledLabel* label : content_->findChildren<StyledLabel*>()) {
            texts.append(label->text());
        }
    }
    return texts;
}

void DonutSideLabel::enterEvent(QEnterEvent* /*event*/) {
    // The flag lets the destructor end a hover that is still in progress.
    hovered_ = true;
    if (callbacks_.hoverBegan) {
        callbacks_.hoverBegan(id_);
    }
}

void DonutSideLabel::leaveEvent(QEvent* /*event*/) {
    hovered_ = false;
    if (callbacks_.hoverEnded) {
        callbacks_.hoverEnded(id_);
    }
}

void DonutSideLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release inside the label counts as a click, so pressing and dragging out does
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && callbacks_.clicked) {
        callbacks_.clicked(id_);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DonutSideLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (callbacks_.contextMenu) {
        // The menu is asked for anew on each event and shown fitted to the screen. The event is
        // accepted even without a callback, so it does not reach the parent.
        ScreenFit::popUp(callbacks_.contextMenu(id_, *this), event->globalPos());
    }
    event->accept();
}

}  // namespace outlayer
