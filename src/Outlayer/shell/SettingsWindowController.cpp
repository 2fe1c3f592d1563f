#include "Outlayer/shell/SettingsWindowController.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/shell/LaunchAtLogin.h"
#include "Outlayer/widgets/ScreenFit.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/storage/SettingsStore.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <utility>

namespace outlayer {

namespace {

// The frame a window manager will put around the window, before it has: the style's own drawing of
// a window frame, a title bar and thin borders.
QMargins estimatedFrame(const QWidget& window) {
    QStyleOptionTitleBar titleBar;
    titleBar.initFrom(&window);
    titleBar.titleBarFlags = Qt::Window;
    const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    return {border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &titleBar, &window), border, border};
}

// Sizes and centres the window so that it lies inside the screen's free area with a frame of the
// given width around it: its ideal size wherever the area holds it. Qt's own first size stops at two
// thirds of the screen, which would cut the form's last rows on a smaller screen, and a window as
// tall as the free area would leave its bottom under the screen's edge by its title bar's height.
// What the area does not hold, the form scrolls.
void fitToScreen(QWidget& window, QMargins frame) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.resize(window.sizeHint());
        return;
    }
    QRect available = screen->availableGeometry();
    // At a fractional scale the area and the frame are rounded to whole logical pixels, and may then
    // reach up to one past the screen's real edges.
    if (screen->devicePixelRatio() != std::floor(screen->devicePixelRatio())) {
        available.adjust(1, 1, -1, -1);
    }
    window.resize(window.sizeHint().boundedTo(available.size().shrunkBy(frame)));
    QRect outer(QPoint(), window.size().grownBy(frame));
    outer.moveCenter(available.center());
    // A window's position is its frame's.
    window.move(ScreenFit::keptInside(outer.topLeft(), outer.size(), available));
}

}  // namespace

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
    fitToScreen(*created, estimatedFrame(*created));
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The frame is known once the window manager has put one around the shown window (on X11 a
    // moment after it appears): the first fit, made with an estimate, is made again with it.
    if (watched == window_ && !fittedToFrame_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        auto& window = static_cast<QWidget&>(*watched);
        const QWindow* handle = window.windowHandle();
        if (handle != nullptr && !handle->frameMargins().isNull()) {
            fittedToFrame_ = true;
            fitToScreen(window, handle->frameMargins());
        }
    }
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
