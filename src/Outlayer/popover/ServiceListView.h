#pragma once

#include "Outlayer/popover/ServiceListValues.h"

#include "OutlayerKit/refresh/RunIssue.h"
#include "OutlayerKit/storage/KeychainError.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

class QVBoxLayout;

namespace outlayer {

class AppState;
class ContentHeightReport;
class PopoverPath;
class PopoverRootView;
class ServiceListContent;
class ServiceListFooter;
class SpendingDonutView;

// The popover's main page: a header with the month and its days left, then one spending donut per
// currency (or, switched to the list, the summary strip and the service rows), then the footer. It
// registers the pages of the routes (the all-services page of an Other slice, a service's page), keeps
// each service's colour slot in the settings, drops Other routes whose slice has gone, reports its
// height to the popover while several donuts share it, and reloads the dashboard whenever it appears.
class ServiceListView final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        // Starts the refresh of one card.
        std::function<void(const ServiceItem&)> refreshCard;
        // Starts a refresh of every card.
        std::function<void()> refreshAll;
    };

    // Registers the route destinations on `root`.
    ServiceListView(PopoverRootView& root, Actions actions, QWidget* parent = nullptr);
    ~ServiceListView() override;

    // What the page shows now.
    ServiceListValues values() const;
    bool showsList() const { return showList_; }
    // The donuts on screen, in ring order; none in the list view or the empty state.
    std::vector<SpendingDonutView*> donuts() const;
    QWidget* body() const { return body_; }
    ServiceListFooter& footer() const { return *footer_; }
    // The header's texts as shown.
    QStringList headerTexts() const;

    // The all-services page of a currency's Other slice, as the `other` route shows it.
    std::unique_ptr<QWidget> otherPage(const std::string& currency);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Everything the header and the body are built from; a reload that brings the same figures
    // builds nothing again.
    struct Shown {
        std::optional<MtdSummary> summary;
        std::vector<ProviderBreakdown> breakdown;
        std::vector<ProviderInfo> providers;
        std::optional<Preferences> preferences;
        RunIssue::Map runIssues;
        std::optional<KeychainFailureKind> keychainFailure;
        bool canRefresh = false;
        SegmentHealth::UnservableCards unservableCards;
        bool showList = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    Shown shownNow() const;
    void rebuild();
    void rebuildHeader(const ServiceListValues& values);
    void rebuildBody(const ServiceListValues& values);
    void persistHueSlots(const ServiceListValues& values);
    void pathChanged();
    void toggleList();
    double chromeHeight() const;

    PopoverRootView& root_;
    AppState& appState_;
    PopoverPath& path_;
    Actions actions_;
    bool showList_;
    std::vector<std::string> routeKeys_;
    std::optional<Shown> shown_;
    std::stop_source appearance_;
    QVBoxLayout* column_;
    QWidget* header_;
    QWidget* headerBand_;
    QWidget* body_ = nullptr;
    // Made at the first switch to the list, kept while the donuts show.
    ServiceListContent* listContent_ = nullptr;
    QWidget* footerBand_;
    ServiceListFooter* footer_;
    ContentHeightReport* heightReport_ = nullptr;
};

}  // namespace outlayer
