/*
 * Builds the strip's content as a fresh row of caption and value pairs whenever the items change,
 * and hands it to the scroll area, which shows no bars and no frame. Wheel turns that are mostly
 * vertical are rewritten as horizontal ones before the scroll area handles them.
 */
#include "Outlayer/popover/SummaryStripView.h"

#include "Outlayer/widgets/Divider.h"
#include "Outlayer/widgets/StyledLabel.h"

#include <QHBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

namespace outlayer {

SummaryStripView::SummaryStripView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
}

void SummaryStripView::setItems(const std::vector<SummaryStrip::Item>& items) {
    // Skips the rebuild only when the items are unchanged and content already exists; on the first
    // call widget() is null, so even an empty list builds a row.
    if (items == items_ && widget() != nullptr) {
        return;
    }
    items_ = items;
    // A new row replaces the old one, and QScrollArea::setWidget deletes the previous content
    // widget.
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* line = new QHBoxLayout(strip);
    line->setContentsMargins(kDefaultPadding, 7, kDefaultPadding, 7);
    line->setSpacing(14);
    for (const SummaryStrip::Item& item : items_) {
        auto* entry = new QHBoxLayout;
        entry->setSpacing(4);
        entry->addWidget(new StyledLabel(item.label, FontRole::caption2, std::nullopt, Foreground::tertiary,
                                         StyledLabel::Lines::oneLine, strip));
        auto* value = new StyledLabel(item.value, FontRole::caption, FontWeight::semibold, Foreground::primary,
                                      StyledLabel::Lines::oneLine, strip);
        value->useMonospacedDigits();
        entry->addWidget(value);
        line->addLayout(entry);
    }
    line->addStretch(1);
    setWidget(strip);
    // Fixing the height to the row's hint keeps the strip one line tall, matching the fixed
    // vertical size policy.
    setFixedHeight(strip->sizeHint().height());
}

void SummaryStripView::wheelEvent(QWheelEvent* event) {
    // The strip moves only sideways, and most wheels turn only vertically: without this, entries past
    // the popover's edge could not be reached with them.
    const QPoint angle = event->angleDelta();
    if (std::abs(angle.y()) > std::abs(angle.x())) {
        // The vertical deltas move into x, so a notch of (0, 120) becomes (120, 0), and the pixel
        // delta moves the same way.
        QWheelEvent sideways(event->position(), event->globalPosition(), QPoint(event->pixelDelta().y(), 0),
                             QPoint(angle.y(), 0), event->buttons(), event->modifiers(), event->phase(),
                             event->inverted(), event->source());
        QScrollArea::wheelEvent(&sideways);
        // Copies acceptance back so the original event reports whether the scroll area used it.
        event->setAccepted(sideways.isAccepted());
        return;
    }
    QScrollArea::wheelEvent(event);
}

}  // namespace outlayer
