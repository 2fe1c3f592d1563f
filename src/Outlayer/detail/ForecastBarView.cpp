/*
 * Draws a ForecastBar as two capsules. A faint track spans the whole widget, and over it a filled
 * capsule runs from the left edge, with its width taken from filledWidth of the bar's fraction.
 * The constructor fixes the height to ForecastBar::height and sets the accessible name and the
 * percent description once, from the bar it was given.
 */
#include "Outlayer/detail/ForecastBarView.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/HueSlotPalette.h"
#include "Outlayer/widgets/PlainText.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace outlayer {
namespace {

constexpr double trackOpacity = 0.15;

// The radius is half the shorter side, so a fill narrower than the bar's height still closes into
// a round cap. For example, a 4-wide fill in a 6-high bar gets radius 2.
void fillCapsule(QPainter& painter, const QRectF& area, const QColor& color) {
    QPainterPath path;
    const double radius = std::min(area.height(), area.width()) / 2;
    path.addRoundedRect(area, radius, radius);
    painter.fillPath(path, color);
}

}  // namespace

ForecastBarView::ForecastBarView(ForecastBar bar, QWidget* parent) : QWidget(parent), bar_(bar) {
    assertMainThread();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(ForecastBar::height));
    setAccessibleName(QString::fromLatin1(ForecastBar::accessibilityLabel));
    setAccessibleDescription(PlainText::fromUtf8(bar_.accessibilityValue()));
}

// For example, a 200-wide bar at fraction 0.4 fills 80. A negative fraction is floored to an empty
// fill.
double ForecastBarView::filledWidth(double width, double fraction) {
    // The caller limits the fraction; a value that is no number draws nothing rather than garbage.
    return std::isfinite(fraction) ? std::max(0.0, width * fraction) : 0.0;
}

QSize ForecastBarView::sizeHint() const { return {200, static_cast<int>(ForecastBar::height)}; }

void ForecastBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QColor track = foregroundColor(Foreground::secondary, palette());
    // This scales the secondary colour's own alpha, so the track is 15% of whatever opacity that
    // colour already has.
    track.setAlphaF(track.alphaF() * static_cast<float>(trackOpacity));
    fillCapsule(painter, area, track);
    const double filled = filledWidth(area.width(), bar_.fraction);
    // A zero fill skips the second capsule entirely, so 0% shows only the track.
    if (filled > 0) {
        fillCapsule(painter, QRectF(area.left(), area.top(), filled, area.height()), HueSlotPalette::firstColor());
    }
}

}  // namespace outlayer
