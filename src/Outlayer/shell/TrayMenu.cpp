/*
 * Turns the plain TrayMenu model into a Qt widget menu. numbered() fills unset ids with each
 * entry's one-based position, and find() looks an entry up by id. fillMenu() adds one QAction per
 * entry, escapes its label through widgetMenuText, and defers the entry's callback to the event
 * loop.
 */
#include "Outlayer/shell/TrayMenu.h"

#include <QKeySequence>
#include <QMenu>
#include <QTimer>

namespace outlayer {

// Works on a copy, so the caller's model keeps its zeros. Separators count as positions too: items
// [0, separator with 0, 7] come out as 1, 2, 7.
TrayMenu TrayMenu::numbered() const {
    TrayMenu result = *this;
    int position = 0;
    for (TrayMenuItem& item : result.items) {
        ++position;
        if (item.id == 0) {
            item.id = position;
        }
    }
    return result;
}

// A linear scan that returns the first match. The pointer stays valid only while this menu's items
// vector is left unchanged.
const TrayMenuItem* TrayMenu::find(int id) const {
    for (const TrayMenuItem& item : items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

QString widgetMenuText(const QString& label) {
    QString text = label;
    // "Save & quit" becomes "Save && quit", which QMenu shows with one literal ampersand.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

void fillMenu(QMenu& menu, const TrayMenu& model) {
    for (const TrayMenuItem& item : model.items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(widgetMenuText(item.label));
        action->setEnabled(item.enabled);
        if (!item.shortcut.isEmpty()) {
            // A shortcut of "q" becomes the key sequence "Ctrl+q".
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item.shortcut));
        }
        if (item.action) {
            // Queued, so the menu has closed before the action opens a window or quits.
            QObject::connect(action, &QAction::triggered, &menu, [callback = item.action] {
                // The callback is captured by value, so it outlives the model it came from. The
                // connection's context is the menu, so destroying the menu drops it.
                QTimer::singleShot(0, qApp, callback);
            });
        }
    }
}

}  // namespace outlayer
