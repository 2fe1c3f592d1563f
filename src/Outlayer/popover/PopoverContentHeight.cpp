/*
 * Turns reported content heights into the popover's height and runs the per-view reporter. A
 * ContentHeightReport watches its view's layout, resize and show events and recomputes the height
 * the view wants. When that changes, it emits changed and notifies the nearest PopoverRootView
 * ancestor. The static rules then clamp the last report between the floor and a cap taken from the
 * main screen.
 */
#include "Outlayer/popover/PopoverContentHeight.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/popover/PopoverRootView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace outlayer {

void PopoverContentHeight::reduce(Value& value, const Value& next) {
    if (next) {
        value = next;
    }
}

double PopoverContentHeight::contentCap(std::optional<double> visibleScreenHeight) {
    if (!visibleScreenHeight) {
        return capWithoutScreen;
    }
    // Example: a visible height of 900 gives 852; a visible height of 400 gives 352, which is
    // below the floor, so the cap becomes 420.
    const double cap = *visibleScreenHeight - screenMargin;
    // Written so that NaN fails the test too.
    return cap >= floor ? cap : floor;
}

double PopoverContentHeight::popoverHeight(Value contentHeight, std::optional<double> visibleScreenHeight) {
    if (!contentHeight) {
        return floor;
    }
    // A NaN report counts as the floor. Example: content of 300 becomes 420, and content of 1000
    // on a screen with 900 visible is capped at 852.
    const double lowerBound = std::isnan(*contentHeight) ? floor : std::max(floor, *contentHeight);
    return std::min(contentCap(visibleScreenHeight), lowerBound);
}

std::optional<double> PopoverContentHeight::mainScreenVisibleHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return std::nullopt;
    }
    return static_cast<double>(screen->availableGeometry().height());
}

ContentHeightReport::ContentHeightReport(QWidget& view, bool active, double extra)
    : QObject(&view), view_(&view), active_(active), extra_(extra) {
    assertMainThread();
    // The filter is installed before the first update, so layout events after construction are
    // seen; that update makes the first report at once.
    view.installEventFilter(this);
    update();
}

void ContentHeightReport::setActive(bool active) {
    assertMainThread();
    active_ = active;
    update();
}

void ContentHeightReport::setExtra(double extra) {
    assertMainThread();
    extra_ = extra;
    update();
}

PopoverContentHeight::Value ContentHeightReport::value() const {
    assertMainThread();
    return reported_;
}

bool ContentHeightReport::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Show:
            if (watched == view_) {
                update();
            }
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

void ContentHeightReport::update() {
    PopoverContentHeight::Value next;
    const QWidget* view = view_.data();
    if (active_ && view != nullptr) {
        // The height for the current width is used when the view supports it, otherwise the size
        // hint. The height a scroll area stretched the view to is never used.
        int height = view->hasHeightForWidth() ? view->heightForWidth(view->width()) : view->sizeHint().height();
        // A view without a layout has no hint: its own height is what it wants.
        height = height < 0 ? view->height() : std::max(height, view->minimumHeight());
        // Example: extra 40 and a view that wants 300 report 340. An inactive report, or one whose
        // view is gone, reports none.
        next = extra_ + std::max(height, 0);
    }
    // An unchanged report is dropped, so a resize that keeps the wanted height emits no signal and
    // does not notify the root.
    if (next == reported_) {
        return;
    }
    reported_ = next;
    emit changed();
    // The nearest popover root takes the report in.
    const QWidget* reporting = view_.data();
    for (QWidget* widget = reporting != nullptr ? reporting->parentWidget() : nullptr; widget != nullptr;
         widget = widget->parentWidget()) {
        if (auto* root = qobject_cast<PopoverRootView*>(widget)) {
            root->contentReportsChanged();
            break;
        }
    }
}

ContentHeightReport* reportPopoverContentHeight(QWidget& view, bool active, double extra) {
    return new ContentHeightReport(view, active, extra);
}

}  // namespace outlayer
