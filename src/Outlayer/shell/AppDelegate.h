#pragma once

#include "Outlayer/app/UpdateChannel.h"
#include "OutlayerKit/diagnostics/BuildVariant.h"

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace outlayer {

class FileWriter;
class AppState;
class LaunchAtLogin;
class PopupHost;
class PushRegistrar;
class RefreshScheduler;
class SettingsStore;
class SettingsWindowController;
class ShutdownCoordinator;
class StatusItemController;
class SystemEvents;
class TrayPresence;

// What the popup hosts: the dashboard's root view, made once (when the popup first opens) with the
// state and the open-settings action. It tells the popup the height it wants through `reportHeight`; until then
// the popup is 440×420.
struct PopoverViewSeam {
    AppState& appState;
    std::function<void()> openSettings;
    std::function<void(int height)> reportHeight;
};
using PopoverViewFactory = std::function<QWidget*(const PopoverViewSeam& seam)>;

// What the settings window hosts: the settings view, made once (when the window first opens).
struct SettingsViewSeam {
    AppState& appState;
    SettingsStore& settingsStore;
    UpdateChannel& updater;
    LaunchAtLogin& launchAtLogin;
    QWidget* window;
};
using SettingsViewFactory = std::function<QWidget*(const SettingsViewSeam& seam)>;

// Creates and wires every long-lived object once launching has finished, and holds them until the
// process ends: the state, the push registrar, the scheduler, the update channel, the settings
// window and the status item. Before exit it stops work in flight.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    struct Views {
        PopoverViewFactory popover;
        SettingsViewFactory settings;
    };

    AppDelegate(ShutdownCoordinator& shutdown, SystemEvents& systemEvents, TrayPresence& tray, Views views,
                QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence; runs once.
    void launchApplication();
    // Another start of the application asked this one to show itself: the popup, or the settings
    // window while no API key is set. Nothing before launching.
    void comeForward();

    AppState* appState() const { return appState_.get(); }
    RefreshScheduler* refreshScheduler() const { return refreshScheduler_.get(); }
    StatusItemController* statusItemController() const { return statusItemController_.get(); }
    SettingsWindowController* settingsWindowController() const { return settingsWindowController_.get(); }
    PopupHost* popup() const { return popup_.get(); }

    // The views of a build without the full dashboard and settings form.
    static Views minimalViews();

signals:
    // The first dashboard load of the start-up has ended and the timers are armed.
    void initialTaskFinished();

private:
    void openSettings();
    void stopWorkInFlight();

    ShutdownCoordinator& shutdown_;
    SystemEvents& systemEvents_;
    TrayPresence& tray_;
    Views views_;
    AppVariant variant_ = AppVariant::unrecognized;
    // Writes the settings and cache files off the GUI thread; drained at exit.
    std::shared_ptr<FileWriter> fileWriter_;
    std::shared_ptr<SettingsStore> settingsStore_;
    std::unique_ptr<LaunchAtLogin> launchAtLogin_;
    std::unique_ptr<PushRegistrar> pushRegistrar_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<RefreshScheduler> refreshScheduler_;
    std::unique_ptr<UpdateChannel> updater_;
    std::unique_ptr<SettingsWindowController> settingsWindowController_;
    std::unique_ptr<PopupHost> popup_;
    std::unique_ptr<StatusItemController> statusItemController_;
};

}  // namespace outlayer
