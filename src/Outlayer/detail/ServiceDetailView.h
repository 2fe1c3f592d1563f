#pragma once

// Qt first: moc reads the standard headers the core pulls in only after Qt set itself up.
#include <QWidget>

#include "Outlayer/detail/ServiceDetailValues.h"
#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/wire/MtdSummary.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

class QScrollArea;

namespace outlayer {

class AppState;
class PopoverRootView;
class PopoverRoute;
class ServiceBreakdownSection;
class SymbolButton;

// The popover page of one service: the back row with the age of its last fetch, the title row with
// the Refresh button, the month-to-date card, for a provider the forecast and runway cards, and the
// service's breakdown.
//
// On being shown, a provider page loads the month-to-date summary scoped to its card; the load is
// cancelled when the page leaves the screen or shows another service, and a cancelled load's result
// is dropped without touching anything. The Refresh button's work outlives the page: it holds the
// page weakly and reloads the scoped summary only while the page still shows the same service.
class ServiceDetailView final : public QWidget {
    Q_OBJECT

public:
    // The persisted graph preference, one value for every service.
    static constexpr const char* showGraphKey = "breakdownShowGraph";

    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Refreshes the one card of the item; its outcome shows through the state object's fields.
    using CardRefresh = std::function<QCoro::Task<>(ServiceItem)>;

    ServiceDetailView(ServiceItem item, AppState& appState, std::string backLabel, QWidget* parent = nullptr);
    ~ServiceDetailView() override;

    // The popover's destination for `service` routes: the page of the first current service with the
    // route's key, its back button named after the page below and popping the path; none when no
    // current service has that key.
    static std::unique_ptr<QWidget> destination(const PopoverRoute& route, PopoverRootView& root);

    const ServiceItem& item() const { return item_; }
    // Shows another item; a new route key restarts the scoped load while the page is on screen.
    void setItem(ServiceItem item);
    const std::string& backLabel() const { return backLabel_; }

    // The page's own state.
    const std::optional<MtdSummary>& scopedSummary() const { return scopedSummary_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& displayedKey() const { return displayedKey_; }

    // The values of the last drawing.
    const ServiceDetailValues& values() const { return values_; }

    bool showGraph() const;
    void setShowGraph(bool showGraph);

    // The Refresh button's action.
    void refreshAndReload();
    // The state object's refresh of the item's card unless replaced.
    void setCardRefresh(CardRefresh refresh);
    // The clock of the age and month texts (the system clock by default).
    void setClock(Clock clock);

    // The height of the padded content column, which the popover follows.
    int contentHeight() const;
    // The padded content column, whose height is reported to the popover.
    QWidget* content() const { return content_; }

    // Parts of the drawing, null when not shown.
    SymbolButton* refreshButton() const { return refreshButton_; }
    QWidget* mtdSpinner() const { return mtdSpinner_; }
    QWidget* forecastCard() const { return forecastCard_; }
    QWidget* runwayCard() const { return runwayCard_; }
    ServiceBreakdownSection* breakdownSection() const { return breakdownSection_; }

signals:
    // The back button was pressed (or Escape): the page wants to leave.
    void dismissRequested();
    // The content's height report changed, or the content was built anew with a new report.
    void contentReportChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoad();
    void cancelLoad();
    void rebuild();
    QWidget* buildContent();

    static QCoro::Task<> loadScopedSummary(QPointer<ServiceDetailView> page, QPointer<AppState> appState,
                                           ServiceItem item, std::uint64_t run, std::stop_token cancel);
    static QCoro::Task<> refreshThenReload(QPointer<ServiceDetailView> page, QPointer<AppState> appState,
                                           ServiceItem item, CardRefresh refresh);

    ServiceItem item_;
    QPointer<AppState> appState_;
    std::string backLabel_;
    CardRefresh cardRefresh_;
    Clock clock_;

    std::optional<MtdSummary> scopedSummary_;
    bool isLoading_ = false;
    std::optional<std::string> displayedKey_;

    // Each load run has a number; a run whose number is no longer current was cancelled.
    std::uint64_t loadRun_ = 0;
    bool loadActive_ = false;
    std::stop_source loadStop_;

    ServiceDetailValues values_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    SymbolButton* refreshButton_ = nullptr;
    QWidget* mtdSpinner_ = nullptr;
    QWidget* forecastCard_ = nullptr;
    QWidget* runwayCard_ = nullptr;
    ServiceBreakdownSection* breakdownSection_ = nullptr;
};

}  // namespace outlayer
