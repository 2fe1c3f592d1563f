#pragma once

#include <QCheckBox>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace outlayer {

class AppState;
class LaunchAtLogin;
class SettingsStore;

// The settings window: created once around the settings view the factory makes, and only hidden
// when closed, so the same window and the same view state come back each time. The controller is made
// at start-up; the window and its view on the first show, since most runs never open them.
class SettingsWindowController final : public QObject {
    Q_OBJECT

public:
    // Makes the view the window hosts, as a child of the given window.
    using ViewFactory = std::function<QWidget*(QWidget* window)>;

    explicit SettingsWindowController(const ViewFactory& makeView, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Brings the window to the front and gives it the keyboard; the first call makes it.
    void showWindow();

    // None until the first show.
    QWidget* window() const { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeWindow();

    ViewFactory makeView_;
    QPointer<QWidget> window_;
    // Fitted once to the frame the window manager drew; from then on the user's size and place stand.
    bool fittedToFrame_ = false;
};

// The "Launch at login" switch: starts from the stored value and stores a change only once the
// autostart entry has followed it. A change that fails is reported under "setLaunchAtLogin", shown
// as the state's last error, and the switch goes back to what the desktop really does.
class LaunchAtLoginSwitch final : public QCheckBox {
    Q_OBJECT

public:
    static constexpr const char* failureText = "Couldn't update Launch at Login — try again from system settings.";

    LaunchAtLoginSwitch(AppState& appState, SettingsStore& settingsStore, LaunchAtLogin& launchAtLogin,
                        QWidget* parent = nullptr);

private:
    void switched(bool enabled);

    AppState& appState_;
    SettingsStore& settingsStore_;
    LaunchAtLogin& launchAtLogin_;
};

}  // namespace outlayer
