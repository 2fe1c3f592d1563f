#include "Outlayer/widgets/ScreenFit.h"

#include "Outlayer/app/MainThread.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace outlayer::ScreenFit {

QPoint keptInside(QPoint topLeft, QSize size, const QRect& available) {
    if (!available.isValid()) {
        return topLeft;
    }
    const auto axis = [](int start, int length, int low, int span) {
        // Past the far edge first, then the near edge wins, so an oversized frame shows its beginning.
        return std::max(std::min(start, low + span - length), low);
    };
    return {axis(topLeft.x(), size.width(), available.left(), available.width()),
            axis(topLeft.y(), size.height(), available.top(), available.height())};
}

QRect availableGeometryAt(QPoint point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void place(QWidget& popup, QPoint topLeft, QPoint anchor) {
    popup.move(keptInside(topLeft, popup.size(), availableGeometryAt(anchor)));
}

void popUp(std::unique_ptr<QMenu> menu, QPoint globalPos) {
    assertMainThread();
    if (!menu) {
        return;
    }
    QMenu* shown = menu.release();
    // Owned by its parent widget and deleted on close: a page rebuilt while the menu is open takes
    // the menu with it, and nothing here holds it afterwards.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->ensurePolished();
    shown->popup(keptInside(globalPos, shown->sizeHint(), availableGeometryAt(globalPos)));
}

}  // namespace outlayer::ScreenFit
