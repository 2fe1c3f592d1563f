/*
 * Shows a FieldStatus as one row of three children: a busy bar while verifying, a check-mark
 * picture on success, a wrapped, selectable caption on failure, and none of them when idle.
 * setStatus stores a new status and calls redraw only when it differs. redraw derives each child's
 * visibility, the pixmap and the message colour from the stored status and the current palette, so
 * a palette change only needs another redraw.
 */
#include "Outlayer/settings/FieldStatusIndicator.h"

#include "Outlayer/widgets/Appearance.h"
#include "Outlayer/widgets/FontRoles.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/SystemSymbols.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace outlayer {
namespace {

constexpr int checkMarkSize = 16;
constexpr int busyWidth = 48;
constexpr int busyHeight = 6;

}  // namespace

// Picks one of two fixed colours by whether the palette counts as dark; failureColor below does
// the same for the red.
QColor FieldStatusIndicator::successColor(const QPalette& palette) {
    return appearanceOf(palette) == Appearance::dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
}

QColor FieldStatusIndicator::failureColor(const QPalette& palette) {
    return appearanceOf(palette) == Appearance::dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
}

FieldStatusIndicator::FieldStatusIndicator(QWidget* parent)
    : QWidget(parent), busy_(new QProgressBar(this)), checkMark_(new QLabel(this)),
      message_(PlainText::label(QString(), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A range of 0 to 0 makes the bar an endless busy animation instead of a progress value.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(busyWidth, busyHeight);
    checkMark_->setFixedSize(checkMarkSize, checkMarkSize);
    message_->setWordWrap(true);
    message_->setFont(FontRoles::font(FontRole::caption));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(busy_);
    layout->addWidget(checkMark_);
    layout->addWidget(message_, 1);
    // Draws once so that the initial idle status hides all three children.
    redraw();
}

void FieldStatusIndicator::setStatus(const FieldStatus& status) {
    // An equal status returns early, so setting the same status again repaints nothing.
    if (status == status_) {
        return;
    }
    status_ = status;
    redraw();
}

void FieldStatusIndicator::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        redraw();
    }
}

void FieldStatusIndicator::redraw() {
    busy_->setVisible(status_.is(FieldStatus::Case::verifying));
    checkMark_->setVisible(status_.is(FieldStatus::Case::success));
    message_->setVisible(status_.is(FieldStatus::Case::failure));
    // The pixmap is rebuilt only for success, the one case that shows it; its colour depends on
    // the palette, which is why a palette change must redraw.
    if (status_.is(FieldStatus::Case::success)) {
        checkMark_->setPixmap(SystemSymbols::pixmap("checkmark.circle.fill", checkMarkSize, successColor(palette()),
                                                    devicePixelRatioF()));
    }
    // Outside failure the message is empty, so the hidden label is also cleared.
    PlainText::setText(*message_, PlainText::fromUtf8(status_.message()));
    QPalette messagePalette = message_->palette();
    messagePalette.setColor(QPalette::WindowText, failureColor(palette()));
    message_->setPalette(messagePalette);
    // Two lines at most: a longer sentence is cut, and the whole of it is the tool tip.
    message_->setMaximumHeight(QFontMetrics(message_->font()).lineSpacing() * 2);
    PlainText::setToolTip(*message_, PlainText::fromUtf8(status_.message()));
}

}  // namespace outlayer
