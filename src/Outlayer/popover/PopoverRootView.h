#pragma once

#include "Outlayer/popover/PopoverContentHeight.h"
#include "Outlayer/popover/PopoverPath.h"
#include "Outlayer/popover/PopoverRoute.h"

#include "OutlayerUI/config/ConfigStateResolver.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;

namespace outlayer {

class AppState;

// The one view in the popover under the tray item, created at start and kept for the life of the
// process. It holds the navigation path, chooses the page at the bottom of it from the configuration
// state and the cached dashboard (the setup prompt, the service list, or the keyring notice), shows
// the page of the last route on top, and sizes itself: 440 wide, as high as the page on top reports,
// between 420 and a cap taken from the screen.
//
// The pages plug in by factory, so each lives in its own files: the host sets the service list
// page, and the service list page registers one destination per route kind. A destination that
// finds nothing to show (a service that has left the dashboard) gets a page with only a back button,
// so the user is never stranded on an empty page.
class PopoverRootView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = static_cast<int>(PopoverContentHeight::width);

    // The page at the root while the service list is chosen.
    using RootPageFactory = std::function<std::unique_ptr<QWidget>(PopoverRootView& root)>;
    // The page of one route; nullptr when the route names nothing current.
    using DestinationFactory = std::function<std::unique_ptr<QWidget>(const PopoverRoute& route, PopoverRootView& root)>;

    PopoverRootView(AppState& appState, std::function<void()> openSettings, QWidget* parent = nullptr);
    ~PopoverRootView() override;

    AppState& appState() const { return appState_; }
    const std::function<void()>& openSettings() const { return openSettings_; }
    PopoverPath& path() { return path_; }

    // Replaces the service list page (built again when it is on screen).
    void setServiceListPage(RootPageFactory factory);
    // Registers the page of every route of that kind (pages already built stay).
    void setDestination(PopoverRoute::Kind kind, DestinationFactory factory);

    // What the root shows at the bottom of the path.
    ConfigStateResolver::PopoverRoot rootChoice() const;
    // The page on screen: the last route's page, or the root page.
    QWidget* currentPage() const;
    // The root page (setup prompt, service list or keyring notice).
    QWidget* rootPage() const { return rootPage_; }

    // The last report of the page on screen; none when it reports nothing.
    std::optional<double> contentHeight() const { return contentHeight_; }
    int popoverHeight() const;

    // Takes in the reports of the page on screen again; reporters call it when theirs changed.
    void contentReportsChanged();

    QSize sizeHint() const override;

signals:
    // The popover's new height, for the host.
    void popoverHeightChanged(int height);

private:
    struct RoutePage {
        PopoverRoute route;
        QPointer<QWidget> page;
    };

    void syncRoot();
    void syncRoutePages();
    void showTop();
    std::unique_ptr<QWidget> makeRootPage(const ConfigStateResolver::PopoverRoot& choice);
    std::unique_ptr<QWidget> makeRoutePage(std::size_t index);
    void discard(QWidget* page);

    AppState& appState_;
    std::function<void()> openSettings_;
    PopoverPath path_;
    std::optional<double> contentHeight_;
    int height_ = static_cast<int>(PopoverContentHeight::floor);

    RootPageFactory serviceListPage_;
    DestinationFactory otherDestination_;
    DestinationFactory serviceDestination_;

    QStackedWidget* stack_;
    std::optional<ConfigStateResolver::PopoverRoot> shownChoice_;
    QPointer<QWidget> rootPage_;
    std::vector<RoutePage> routePages_;
};

}  // namespace outlayer
