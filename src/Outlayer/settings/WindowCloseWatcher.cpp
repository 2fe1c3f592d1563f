/*
 * One application-wide event filter, made on first use on the main thread and parented to the
 * application object, that turns close events of top-level windows and dialogs into
 * windowWillClose.
 */
#include "Outlayer/settings/WindowCloseWatcher.h"

#include "Outlayer/app/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace outlayer {

WindowCloseWatcher::WindowCloseWatcher() : QObject(QCoreApplication::instance()) {
    QCoreApplication::instance()->installEventFilter(this);
}

WindowCloseWatcher& WindowCloseWatcher::instance() {
    assertMainThread();
    // Owned by the application object, so it goes with it.
    static WindowCloseWatcher* const watcher = new WindowCloseWatcher();
    return *watcher;
}

bool WindowCloseWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        // Only Window and Dialog types count, so popups, tool tips and child widgets pass by
        // silently; every event still continues to its target.
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog)) {
            emit windowWillClose(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace outlayer
