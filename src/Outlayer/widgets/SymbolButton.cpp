/*
 * Paints a bezel-less button that shows either a symbol through SystemSymbols or, while busy, an
 * arc turned by a timer. setSymbol also makes the help text the tool tip and the accessible name.
 * setBusy starts and stops the timer, whose ticks advance the step the arc starts from.
 */
#include "Outlayer/widgets/SymbolButton.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/SystemSymbols.h"

#include <QPainter>
#include <QTimer>

namespace outlayer {

SymbolButton::SymbolButton(std::string_view symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), spinner_(new QTimer(this)) {
    assertMainThread();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    spinner_->setInterval(80);
    connect(spinner_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms each make one turn in 960 ms.
        spinnerStep_ = (spinnerStep_ + 1) % 12;
        update();
    });
    setSymbol(symbol, help);
}

void SymbolButton::setSymbol(std::string_view symbol, const QString& help) {
    assertMainThread();
    symbol_ = symbol;
    help_ = help;
    PlainText::setToolTip(*this, help);
    setAccessibleName(help);
    update();
}

void SymbolButton::setBusy(bool busy) {
    assertMainThread();
    // An unchanged state returns early, so a repeated true does not restart the timer.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy_) {
        spinner_->start();
    } else {
        spinner_->stop();
    }
    update();
}

QSize SymbolButton::sizeHint() const { return QSize(kSymbolSize + 8, kSymbolSize + 8); }

void SymbolButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = foregroundColor(isEnabled() ? Foreground::secondary : Foreground::tertiary, palette());
    const QRectF square((width() - kSymbolSize) / 2.0, (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize);
    if (!busy_) {
        SystemSymbols::paint(painter, square, symbol_, color);
        return;
    }
    // The small progress indicator: a three-quarter ring turning in twelve steps.
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring = square.adjusted(2, 2, -2, -2);
    // Angles are in sixteenths of a degree. The start moves 30 degrees clockwise each step, and
    // the span covers three quarters of the circle.
    painter.drawArc(ring, -spinnerStep_ * 30 * 16, 270 * 16);
}

}  // namespace outlayer
