#pragma once

#include "Outlayer/popover/PopoverRoute.h"

#include <QObject>

#include <vector>

namespace outlayer {

// The popover's navigation path, owned by the popover's root and handed to the pages that push and
// pop routes. The page on screen is the last route's page, or the root page when the path is empty.
// Main thread only.
class PopoverPath final : public QObject {
    Q_OBJECT

public:
    explicit PopoverPath(QObject* parent = nullptr);

    const std::vector<PopoverRoute>& routes() const;
    bool isEmpty() const;

    // Each notifies when the routes changed.
    void setRoutes(std::vector<PopoverRoute> routes);
    void append(PopoverRoute route);
    // Leaves the page on top; nothing on an empty path.
    void removeLast();

signals:
    void changed();

private:
    std::vector<PopoverRoute> routes_;
};

}  // namespace outlayer
