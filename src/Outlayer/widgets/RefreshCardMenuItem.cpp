/*
 * A menu action that keeps its service item and a callback, and hands the item to the callback
 * when triggered. The title and icon are set once, at construction.
 */
#include "Outlayer/widgets/RefreshCardMenuItem.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/SystemSymbols.h"

#include <QApplication>

namespace outlayer {

RefreshCardMenuItem::RefreshCardMenuItem(ServiceItem item, bool disabled,
                                         std::function<void(const ServiceItem&)> action, QObject* parent)
    : QAction(parent), item_(std::move(item)), action_(std::move(action)) {
    assertMainThread();
    setText(PlainText::escapedMnemonics(title(item_)));
    // The icon's colours come from the application palette at the time of construction.
    const QPalette palette = QApplication::palette();
    setIcon(SystemSymbols::icon("arrow.clockwise", foregroundColor(Foreground::primary, palette),
                                foregroundColor(Foreground::tertiary, palette)));
    setEnabled(!disabled);
    connect(this, &QAction::triggered, this, [this] {
        assertMainThread();
        // The check also skips an empty callback.
        if (isEnabled() && action_) {
            action_(item_);
        }
    });
}

QString RefreshCardMenuItem::title(const ServiceItem& item) {
    // A name "A&B" gives "Refresh A&B" here and "Refresh A&&B" once the constructor escapes it.
    return QStringLiteral("Refresh ") + PlainText::fromUtf8(item.displayName);
}

}  // namespace outlayer
