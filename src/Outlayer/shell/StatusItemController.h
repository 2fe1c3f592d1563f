#pragma once

#include "Outlayer/shell/TrayMenu.h"
#include "Outlayer/shell/TrayPresence.h"
#include "OutlayerKit/diagnostics/BuildVariant.h"

#include <QColor>
#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

namespace outlayer {

class AppState;
class PopupHost;

// Owns what the panel shows of the application: the title (a marker glyph and the month's amount),
// the popup on a left click and the menu on a right click. The title follows the state: every
// change of what it reads is drawn once, from the loop, after the change. GUI thread only.
class StatusItemController final : public QObject {
    Q_OBJECT

public:
    struct Actions {
        // A manual refresh of every card.
        std::function<void()> refresh;
        std::function<void()> openSettings;
        std::function<void()> checkForUpdates;
        std::function<bool()> canCheckForUpdates;
        std::function<void()> quit;
    };

    // The colours the title uses; the palette decides the grey.
    static const QColor systemBlue;
    static const QColor systemOrange;

    // Connects itself to the tray's clicks and menu and to the state's changes, and draws the title.
    StatusItemController(TrayPresence& tray, PopupHost& popup, AppState& appState, Actions actions,
                         AppVariant variant, QObject* parent = nullptr);

    // The title as the state decides it now.
    TrayTitle statusTitle() const;
    void renderStatusTitle();
    // Shown: closes it. Hidden: opens it (showPopover).
    void togglePopover(std::optional<QPoint> at);
    // Brings the configuration up to date and opens the popup at the point, or under the item's end
    // of the panel when the point is unknown; an open popup stays as it is.
    void showPopover(std::optional<QPoint> at);
    // The right-click menu, after a configuration pass. It starts with an entry that opens the
    // popup: panels that only show menus (the indicator family) never send the click.
    TrayMenu makeStatusMenu();

private:
    void scheduleRender();
    // The crash-report tags and the configuration pass, before the popup or the menu shows.
    void refreshConfiguration();

    TrayPresence& tray_;
    PopupHost& popup_;
    AppState& appState_;
    Actions actions_;
    AppVariant variant_;
    bool renderQueued_ = false;
};

}  // namespace outlayer
