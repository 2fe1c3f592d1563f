#pragma once

#include "OutlayerKit/dashboard/ServiceItem.h"

#include <QAction>

#include <functional>

namespace outlayer {

// The context-menu entry that refreshes one card: "Refresh " and the service's name (shown as it
// stands, "&" included), with the arrow symbol. Chosen while enabled, it calls `action` with the item;
// built disabled, it can never call it.
class RefreshCardMenuItem final : public QAction {
    Q_OBJECT

public:
    RefreshCardMenuItem(ServiceItem item, bool disabled, std::function<void(const ServiceItem&)> action,
                        QObject* parent = nullptr);

    const ServiceItem& item() const { return item_; }

    // "Refresh " followed by the display name, before mnemonic escaping.
    static QString title(const ServiceItem& item);

private:
    ServiceItem item_;
    std::function<void(const ServiceItem&)> action_;
};

}  // namespace outlayer
