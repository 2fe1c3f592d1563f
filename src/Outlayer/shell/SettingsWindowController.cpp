#include "Outlayer/shell/SettingsWindowController.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/shell/LaunchAtLogin.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/storage/SettingsStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

namespace outlayer {

SettingsWindowController::SettingsWindowController(const ViewFactory& makeView, QObject* parent)
    : QObject(parent), makeView_(makeView) {
    assertMainThread();
}

void SettingsWindowController::makeWindow() {
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setWindowTitle(QStringLiteral("Outlayer Settings"));
    // Closing hides it: the view keeps its state for the next time.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(std::exchange(makeView_, nullptr)(window_));
    window_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

SettingsWindowController::~SettingsWindowController() { delete window_.data(); }

void SettingsWindowController::showWindow() {
    assertMainThread();
    if (window_ == nullptr) {
        makeWindow();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

LaunchAtLoginSwitch::LaunchAtLoginSwitch(AppState& appState, SettingsStore& settingsStore, LaunchAtLogin& launchAtLogin,
                                         QWidget* parent)
    : QCheckBox(QStringLiteral("Launch at login"), parent), appState_(appState), settingsStore_(settingsStore),
      launchAtLogin_(launchAtLogin) {
    setChecked(settingsStore_.launchAtLogin());
    connect(this, &QCheckBox::toggled, this, &LaunchAtLoginSwitch::switched);
}

void LaunchAtLoginSwitch::switched(bool enabled) {
    assertMainThread();
    try {
        launchAtLogin_.setEnabled(enabled);
        settingsStore_.setLaunchAtLogin(enabled);
    } catch (...) {
        captureOperationError(ErrorClassifier::classify(std::current_exception()), "setLaunchAtLogin");
        appState_.setLastError(std::string(failureText));
        // A switch left on while nothing starts at login would tell the user something false.
        const QSignalBlocker quiet(this);
        setChecked(launchAtLogin_.isEnabled());
    }
}

}  // namespace outlayer
