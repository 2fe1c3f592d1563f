#include "Outlayer/shell/StatusNotifierItem.h"

#include "Outlayer/app/MainThread.h"

namespace outlayer {

StatusNotifierItem::StatusNotifierItem(QString id, QDBusObjectPath menuPath, QObject* parent)
    : QObject(parent), id_(std::move(id)), menuPath_(std::move(menuPath)) {
    registerDBusTrayTypes();
}

SniToolTip StatusNotifierItem::toolTip() const {
    // The icon by name only: the pictures are the item's own already, and panels read the tooltip
    // often.
    return SniToolTip{iconName_, {}, title_, toolTipText_};
}

void StatusNotifierItem::setTitle(const QString& title) {
    assertMainThread();
    if (title == title_) {
        return;
    }
    title_ = title;
    // Every panel listens to a different one of these; all of them go out on each change.
    emit XAyatanaNewLabel(title_, title_);
    emit NewTitle();
    emit NewToolTip();
}

void StatusNotifierItem::setToolTipText(const QString& text) {
    assertMainThread();
    if (text == toolTipText_) {
        return;
    }
    toolTipText_ = text;
    emit NewToolTip();
}

void StatusNotifierItem::setIcon(const QString& iconName, const QString& themePath, const SniIconPixmapList& pixmaps) {
    assertMainThread();
    iconName_ = iconName;
    iconThemePath_ = themePath;
    iconPixmaps_ = pixmaps;
    emit NewIcon();
    emit NewToolTip();
}

void StatusNotifierItem::Activate(int x, int y) {
    assertMainThread();
    emit activateRequested(x, y);
}

void StatusNotifierItem::SecondaryActivate(int x, int y) {
    assertMainThread();
    emit secondaryActivateRequested(x, y);
}

void StatusNotifierItem::XAyatanaSecondaryActivate(uint timestamp) {
    Q_UNUSED(timestamp);
    assertMainThread();
    emit secondaryActivateRequested(0, 0);
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    assertMainThread();
    emit contextMenuRequested(x, y);
}

void StatusNotifierItem::Scroll(int delta, const QString& orientation) {
    Q_UNUSED(delta);
    Q_UNUSED(orientation);
}

}  // namespace outlayer
