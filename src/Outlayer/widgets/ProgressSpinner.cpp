/*
 * Draws a 270-degree arc whose start steps round the widget twelve times per turn. A timer owned
 * by the widget advances the step and repaints. It runs only between show and hide events, so a
 * hidden spinner does no work.
 */
#include "Outlayer/widgets/ProgressSpinner.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/Foreground.h"

#include <QPainter>
#include <QTimer>

namespace outlayer {
namespace {

constexpr int steps = 12;
constexpr int frameMilliseconds = 80;

}  // namespace

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    assertMainThread();
    setFixedSize(smallSize, smallSize);
    setAccessibleName(QStringLiteral("Loading"));
    timer_->setInterval(frameMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Wraps at 12, so the start cycles through 0, 30, … 330 clock degrees; one turn takes 12 ×
        // 80 = 960 ms.
        step_ = (step_ + 1) % steps;
        update();
    });
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double lineWidth = 2;
    // Insetting by the line width keeps the round-capped stroke inside the 16-point square, which
    // leaves a 12-point ring.
    const QRectF ring = QRectF(rect()).adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth);
    QPen pen(foregroundColor(Foreground::secondary, palette()), lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double startClock = 360.0 * step_ / steps;
    painter.drawArc(ring, Angles::qtSixteenths(Angles::qtFromClock(startClock)),
                    Angles::qtSixteenths(Angles::qtSweep(startClock, startClock + 270)));
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    timer_->start();
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

}  // namespace outlayer
