#pragma once

#include "Outlayer/popover/ServiceRow.h"

#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace outlayer {

class AppState;
class PopoverPath;
class ServiceGroupHeader;
class SummaryStripView;

// The service list page's list view: the strip of month totals per currency, then one row per
// service in the dashboard's order, with a currency header wherever the display currency changes.
// A row opens its service (a `service` route on the path); a provider row's menu refreshes its card.
// Follows the state as the dashboard or the run issues change. Rows live on, keyed by their route
// key: a changed item updates its row in place, only services that come or go add or remove a row,
// and a dashboard that shows the same items leaves the list untouched.
class ServiceListContent final : public QWidget {
    Q_OBJECT

public:
    ServiceListContent(AppState& appState, PopoverPath& path, std::function<void(const ServiceItem&)> onRefreshCard,
                       QWidget* parent = nullptr);

    // The rows in order, by route key, and the headers' titles before them.
    const std::vector<ServiceRow*>& rows() const { return rows_; }
    std::vector<QString> headerTitles() const;
    const SummaryStripView& summaryStrip() const { return *strip_; }

    // The dashboard's providers by card key; a later provider with the same key replaces an earlier one.
    static SegmentHealth::ProvidersByKey providersByKey(const std::vector<ProviderInfo>& providers);

private:
    void rebuild();
    ServiceRow* makeRow(ServiceRow::Content content);
    void arrange(const std::vector<QWidget*>& order);

    AppState& appState_;
    PopoverPath& path_;
    std::function<void(const ServiceItem&)> onRefreshCard_;
    SummaryStripView* strip_;
    QScrollArea* scrollArea_;
    QWidget* list_;
    QVBoxLayout* column_;
    // What the list shows, in order: each item's content and the header before it, if any.
    std::vector<ServiceRow::Content> shownContents_;
    std::vector<std::optional<std::string>> shownTitles_;
    std::vector<ServiceRow*> rows_;
    std::vector<ServiceGroupHeader*> headers_;
};

}  // namespace outlayer
