/*
 * Builds the two host views the delegate asks for: the settings form, wrapped in a widget that
 * owns the token source, executor and operations object the form works through, and the popover
 * root whose service-list page refreshes through the application state. The list actions hold the
 * state by a guarded pointer, so a click that comes after the state is gone does nothing. The
 * popover reports its height to the host once when it is made and again on each change.
 */
#include "Outlayer/shell/AppViews.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/PushRegistrar.h"
#include "Outlayer/popover/PopoverRootView.h"
#include "Outlayer/popover/ServiceListView.h"
#include "Outlayer/settings/SettingsView.h"
#include "Outlayer/settings/TaskExecutor.h"
#include "Outlayer/shell/AppSettingsOperations.h"

#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <memory>

namespace outlayer {

namespace {

// The settings form with what it works through, which must live exactly as long as the form.
class SettingsContent final : public QWidget {
public:
    // Members are built in declaration order, so tokenSource_ and executor_ already exist when
    // operations_ and the view take references to them.
    explicit SettingsContent(const SettingsViewSeam& seam)
        : QWidget(seam.window), operations_(seam.appState, tokenSource_, seam.updater) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new SettingsView(operations_, seam.settingsStore, seam.launchAtLogin, executor_, this);
        layout->addWidget(view_);
    }
    // The view is deleted here, before the members it refers to are destroyed; left to QObject
    // child cleanup it would only go in ~QWidget, after operations_ and executor_ are gone.
    ~SettingsContent() override { delete view_; }

    SettingsContent(const SettingsContent&) = delete;
    SettingsContent& operator=(const SettingsContent&) = delete;

private:
    // Linux desktops have no push service: token requests are never answered.
    NoPushTokenSource tokenSource_;
    EventLoopExecutor executor_;
    AppSettingsOperations operations_;
    SettingsView* view_ = nullptr;
};

QWidget* makeSettingsView(const SettingsViewSeam& seam) { return new SettingsContent(seam); }

QWidget* makePopoverView(const PopoverViewSeam& seam) {
    auto* root = new PopoverRootView(seam.appState, seam.openSettings);
    QPointer<AppState> state(&seam.appState);
    // The page is built by the root when it needs it; each action checks the guarded pointer
    // before touching the state.
    root->setServiceListPage([state](PopoverRootView& owner) -> std::unique_ptr<QWidget> {
        ServiceListView::Actions actions{
            .refreshCard =
                [state](const ServiceItem& item) {
                    // A QPointer turns null once the AppState is destroyed, so a late refresh
                    // request is dropped.
                    if (state) {
                        // Runs on by itself; the state shows how it went.
                        [[maybe_unused]] QCoro::Task<> running = state->refreshCard(item);
                    }
                },
            .refreshAll =
                [state] {
                    if (state) {
                        [[maybe_unused]] QCoro::Task<> running = state->refresh();
                    }
                },
        };
        return std::make_unique<ServiceListView>(owner, std::move(actions));
    });
    QObject::connect(root, &PopoverRootView::popoverHeightChanged, root, seam.reportHeight);
    // The signal covers later changes only; this call hands the host the starting height.
    seam.reportHeight(root->popoverHeight());
    return root;
}

}  // namespace

// The delegate receives factories, not widgets; the settings widget is created with seam.window as
// its parent.
AppDelegate::Views applicationViews() { return AppDelegate::Views{makePopoverView, makeSettingsView}; }

}  // namespace outlayer
