/*
 * Drives the panel item from AppState. A state change only marks the title as due, and a
 * zero-delay timer draws it once from the event loop. A left click toggles the popup, and a right
 * click makes the tray call a provider that builds the menu again. Before the popup or the menu
 * opens, the crash reports are tagged and a configuration pass is requested; the request returns
 * at once, so both show the last known state. The menu's enabled entries follow when menuChanged
 * fires afterwards. Every entry point expects the GUI thread.
 */
#include "Outlayer/shell/StatusItemController.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/shell/PopupHost.h"
#include "OutlayerUI/status/MenuBarMarker.h"
#include "OutlayerUI/status/UpdateActionTitle.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTimer>

namespace outlayer {

namespace {

// Builds the QString from the view's pointer and length, so the view need not end in a zero byte.
QString fromUTF8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Fixed colours: blue for the title text of builds other than production, orange for the marker
// when the state needs attention.
const QColor StatusItemController::systemBlue = QColor(0x0A, 0x84, 0xFF);
const QColor StatusItemController::systemOrange = QColor(0xFF, 0x9F, 0x0A);

StatusItemController::StatusItemController(TrayPresence& tray, PopupHost& popup, AppState& appState, Actions actions,
                                           AppVariant variant, QObject* parent)
    : QObject(parent), tray_(tray), popup_(popup), appState_(appState), actions_(std::move(actions)),
      variant_(variant) {
    assertMainThread();
    // Everything the title reads: the snapshot, the configuration and the display mode through the
    // amount, the issues and warning through the attention marker, and the pending update.
    for (const auto changed : {&AppState::snapshotChanged, &AppState::configStateChanged,
                               &AppState::menuBarDisplayModeChanged, &AppState::runIssuesChanged,
                               &AppState::runLevelWarningChanged, &AppState::pendingUpdateVersionChanged}) {
        connect(&appState_, changed, this, &StatusItemController::scheduleRender);
    }
    connect(&tray_, &TrayPresence::primaryActivated, this, &StatusItemController::togglePopover);
    // The menu is built as often as the panel asks; the pass runs once per opening, and the menu
    // follows what it finds ("Refresh Now" follows canRefresh).
    connect(&tray_, &TrayPresence::contextMenuRequested, this, &StatusItemController::refreshConfiguration);
    for (const auto changed : {&AppState::configStateChanged, &AppState::isRefreshingChanged,
                               &AppState::pendingUpdateVersionChanged}) {
        connect(&appState_, changed, &tray_, &TrayPresence::menuChanged);
    }
    // The provider checks a weak pointer, so a call that comes after this controller is destroyed
    // yields an empty menu instead of touching it.
    QPointer<StatusItemController> self(this);
    tray_.setMenuProvider([self] { return self ? self->makeStatusMenu() : TrayMenu{}; });
    // The first title is drawn directly, without waiting for a state change.
    renderStatusTitle();
}

TrayTitle StatusItemController::statusTitle() const {
    const bool attention = appState_.needsAttention();
    const MenuBarMarker marker = MenuBarMarker::decide(attention, appState_.pendingUpdateVersion().has_value());
    TrayTitle title;
    title.text = QString::fromStdString(appState_.menuBarTitle());
    // With no glyph, the marker and its colour stay unset; with one, attention gives orange and
    // otherwise the palette's placeholder grey.
    if (const auto glyph = marker.glyph()) {
        title.marker = fromUTF8(*glyph);
        title.markerColour = attention ? systemOrange : QGuiApplication::palette().color(QPalette::PlaceholderText);
    }
    if (variant_ != AppVariant::production) {
        title.textColour = systemBlue;
    }
    return title;
}

void StatusItemController::renderStatusTitle() {
    assertMainThread();
    // Cleared before drawing, so a change that arrives during or after this drawing queues a new
    // one.
    renderQueued_ = false;
    tray_.setTitle(statusTitle());
}

void StatusItemController::scheduleRender() {
    // Several fields often change together: one drawing after them all.
    if (renderQueued_) {
        return;
    }
    renderQueued_ = true;
    // Zero delay runs on the next turn of the loop, after the current batch of signals; the timer
    // is bound to this object, so it does not fire once the controller is gone.
    QTimer::singleShot(0, this, &StatusItemController::renderStatusTitle);
}

void StatusItemController::refreshConfiguration() {
    appState_.tagBaseURL();
    // Returns at once: what shows now is the last known state, and it follows the pass.
    appState_.requestConfigurationPass();
}

void StatusItemController::togglePopover(std::optional<QPoint> at) {
    assertMainThread();
    // A click on an open popup only closes it; no configuration pass runs.
    if (popup_.isVisible()) {
        popup_.close();
        return;
    }
    showPopover(at);
}

void StatusItemController::showPopover(std::optional<QPoint> at) {
    assertMainThread();
    // Already open: no second configuration pass and no move to the new point.
    if (popup_.isVisible()) {
        return;
    }
    refreshConfiguration();
    popup_.showAt(at);
}

TrayMenu StatusItemController::makeStatusMenu() {
    assertMainThread();
    TrayMenu menu;
    QPointer<StatusItemController> self(this);
    // The entry keeps only a weak pointer, so an activation after the controller is destroyed does
    // nothing; it passes no point, so the popup opens at its default place.
    menu.items.push_back({0, QStringLiteral("Open Dashboard"), true, false, {}, [self] {
                              if (self) {
                                  self->showPopover(std::nullopt);
                              }
                          }});
    menu.items.push_back({0, {}, true, true, {}, {}});
    // Enabled from canRefresh at build time; the entry changes only when the tray builds the menu
    // again after menuChanged.
    menu.items.push_back({0, QStringLiteral("Refresh Now"), appState_.canRefresh(), false, {}, actions_.refresh});
    menu.items.push_back({0, QStringLiteral("Settings…"), true, false, QStringLiteral(","), actions_.openSettings});
    // The title depends on the pending update version, and canCheckForUpdates is asked each time
    // the menu is built.
    menu.items.push_back({0, QString::fromStdString(UpdateActionTitle::title(appState_.pendingUpdateVersion())),
                          actions_.canCheckForUpdates(), false, {}, actions_.checkForUpdates});
    menu.items.push_back({0, {}, true, true, {}, {}});
    menu.items.push_back({0, QStringLiteral("Quit Outlayer"), true, false, QStringLiteral("q"), actions_.quit});
    return menu;
}

}  // namespace outlayer
