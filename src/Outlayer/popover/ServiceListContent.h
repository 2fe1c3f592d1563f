#pragma once

#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace outlayer {

class AppState;
class PopoverPath;
class ServiceRow;
class SummaryStripView;

// The service list page's list view: the strip of month totals per currency, then one row per
// service in the dashboard's order, with a currency header wherever the display currency changes.
// A row opens its service (a `service` route on the path); a provider row's menu refreshes its card.
// Follows the state: rebuilt when the dashboard, the run issues or the refresh state change.
class ServiceListContent final : public QWidget {
    Q_OBJECT

public:
    ServiceListContent(AppState& appState, PopoverPath& path, std::function<void(const ServiceItem&)> onRefreshCard,
                       QWidget* parent = nullptr);

    // The rows in order, by route key, and the headers' titles before them.
    std::vector<ServiceRow*> rows() const;
    std::vector<QString> headerTitles() const;
    const SummaryStripView& summaryStrip() const { return *strip_; }

    // The dashboard's providers by card key; a later provider with the same key replaces an earlier one.
    static SegmentHealth::ProvidersByKey providersByKey(const std::vector<ProviderInfo>& providers);

private:
    void rebuild();

    AppState& appState_;
    PopoverPath& path_;
    std::function<void(const ServiceItem&)> onRefreshCard_;
    SummaryStripView* strip_;
    QScrollArea* scrollArea_;
    QWidget* list_ = nullptr;
};

}  // namespace outlayer
