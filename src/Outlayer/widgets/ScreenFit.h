#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class QMenu;
class QWidget;

namespace outlayer::ScreenFit {

// The top-left corner at which a frame of `size`, wanted at `topLeft`, lies inside `available`: moved
// left or up (right or down where it starts before the area) only as far as needed. A frame wider or
// taller than the area starts at the area's edge, so its beginning shows.
QPoint keptInside(QPoint topLeft, QSize size, const QRect& available);

// The available geometry of the screen holding `point`; of the primary screen where none does.
QRect availableGeometryAt(QPoint point);

// Moves the top-level `popup`, at its current size, to `topLeft` kept inside the screen holding `anchor`.
void place(QWidget& popup, QPoint topLeft, QPoint anchor);

// Shows a context menu at `globalPos` inside the screen, without a nested event loop: the caller keeps
// nothing, the menu deletes itself once closed, or goes with its parent widget if that goes first.
void popUp(std::unique_ptr<QMenu> menu, QPoint globalPos);

}  // namespace outlayer::ScreenFit
