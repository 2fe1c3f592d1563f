#pragma once

#include <QString>

#include <functional>
#include <vector>

class QMenu;

namespace outlayer {

// One entry of the tray item's menu. Labels are plain text: no mnemonic or markup is read from them.
struct TrayMenuItem {
    int id = 0;              // unique and above 0; 0 lets the menu number the entry by its position
    QString label;
    bool enabled = true;
    bool separator = false;
    QString shortcut;        // a key such as "q" or ","; shown with the Control modifier
    std::function<void()> action;
};

// The menu as a plain model. The controller builds it afresh each time the menu is about to open.
struct TrayMenu {
    std::vector<TrayMenuItem> items;

    // The same menu with every id filled in (position + 1 where the item left it at 0).
    TrayMenu numbered() const;

    // The entry with this id, or null.
    const TrayMenuItem* find(int id) const;
};

// Fills a widget menu from the model; each action calls the item's action, later, from the loop.
void fillMenu(QMenu& menu, const TrayMenu& model);

// The model's labels as a widget menu shows them: a literal '&' doubled, so none becomes a mnemonic.
QString widgetMenuText(const QString& label);

}  // namespace outlayer
