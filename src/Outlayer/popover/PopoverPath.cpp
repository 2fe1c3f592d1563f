/*
 * Keeps the popover's route stack in a vector and emits changed after each call that alters it.
 * setRoutes stays silent when the new routes equal the old ones, and removeLast stays silent on an
 * empty path.
 */
#include "Outlayer/popover/PopoverPath.h"

#include "Outlayer/app/MainThread.h"

namespace outlayer {

PopoverPath::PopoverPath(QObject* parent) : QObject(parent) {}

const std::vector<PopoverRoute>& PopoverPath::routes() const {
    assertMainThread();
    return routes_;
}

bool PopoverPath::isEmpty() const {
    assertMainThread();
    return routes_.empty();
}

void PopoverPath::setRoutes(std::vector<PopoverRoute> routes) {
    assertMainThread();
    if (routes == routes_) {
        return;
    }
    routes_ = std::move(routes);
    emit changed();
}

void PopoverPath::append(PopoverRoute route) {
    assertMainThread();
    // Appending always notifies, even when the route equals the last one, so the path may hold the
    // same route twice.
    routes_.push_back(std::move(route));
    emit changed();
}

void PopoverPath::removeLast() {
    assertMainThread();
    if (routes_.empty()) {
        return;
    }
    routes_.pop_back();
    emit changed();
}

}  // namespace outlayer
