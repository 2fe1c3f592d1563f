/*
 * Shows one spend limit as a painted strip above one or two labels. The constructor builds a
 * column of labels pushed down by a top margin, and paintEvent draws the track and its fill into
 * that margin. The caption and its tint come from SpendLimitText for the stored limit and locale.
 * A second, tertiary line appears only when SpendLimitText gives uncounted text.
 */
#include "Outlayer/widgets/SpendLimitBarView.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/NamedColors.h"
#include "Outlayer/widgets/StyledLabel.h"

#include "OutlayerUI/notices/SpendLimitText.h"

#include <QPainter>
#include <QVBoxLayout>

namespace outlayer {

SpendLimitBarView::SpendLimitBarView(SpendLimit limit, std::string locale, QWidget* parent)
    : QWidget(parent), limit_(std::move(limit)), locale_(std::move(locale)) {
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(2);
    // The bar is painted in the top margin.
    column->setContentsMargins(0, kBarHeight + 2, 0, 0);
    caption_ = new StyledLabel(SpendLimitText::barCaption(limit_, locale_), FontRole::caption2, std::nullopt,
                               SpendLimitText::tint(limit_.level), StyledLabel::Lines::oneLine, this);
    column->addWidget(caption_);
    // The accessible name is the caption followed by ", " and the uncounted line when there is
    // one, so both labels are read as one name.
    QString accessible = caption_->text();
    if (const auto text = SpendLimitText::notCountedText(limit_, locale_)) {
        notCounted_ = new StyledLabel(*text, FontRole::caption2, std::nullopt, Foreground::tertiary,
                                      StyledLabel::Lines::oneLine, this);
        column->addWidget(notCounted_);
        accessible += QStringLiteral(", ") + notCounted_->text();
    }
    setAccessibleName(accessible);
}

double SpendLimitBarView::fillWidth(std::int64_t percent, double width) noexcept {
    return SpendLimitText::fillFraction(percent) * width;
}

void SpendLimitBarView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QColor track = NamedColors::color(NamedColor::secondary, palette());
    // The track is the secondary colour at a fifth of its own opacity across the full width. The
    // fill is painted over it afterwards, so the used part shows in the level's tint.
    track.setAlphaF(track.alphaF() * 0.2F);
    painter.fillRect(QRectF(0, 0, width(), kBarHeight), track);
    painter.fillRect(QRectF(0, 0, fillWidth(limit_.percent, width()), kBarHeight),
                     NamedColors::color(SpendLimitText::tint(limit_.level), palette()));
}

}  // namespace outlayer
