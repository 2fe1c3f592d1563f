#include "Outlayer/shell/SettingsWindowController.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/shell/LaunchAtLogin.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/storage/SettingsStore.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

namespace outlayer {

SettingsWindowController::SettingsWindowController(const ViewFactory& makeView, QObject* parent)
    : QObject(parent), makeView_(makeView) {
    assertMainThread();
}

void SettingsWindowController::makeWindow() {
    auto* created = new QWidget(nullptr, Qt::Window);
    window_ = created;
    created->setWindowTitle(QStringLiteral("Outlayer Settings"));
    // Closing hides it: the view keeps its state for the next time.
    created->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(created);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(std::exchange(makeView_, nullptr)(created));
    // Ctrl+W (and the desktop's other close keys); Escape when no control inside took it.
    auto* closeKeys = new QShortcut(QKeySequence::Close, created);
    connect(closeKeys, &QShortcut::activated, created, &QWidget::close);
    created->installEventFilter(this);
    // Its ideal size wherever the screen's free area holds it: Qt's own first size stops at two
    // thirds of the screen, which would cut the form's last rows on a smaller screen.
    QSize size = created->sizeHint();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    created->resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = created->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        created->move(frame.topLeft());
    }
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            window_->close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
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
