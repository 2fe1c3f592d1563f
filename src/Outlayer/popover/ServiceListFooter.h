#pragma once

#include "Outlayer/widgets/FullMessageReveal.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QVBoxLayout;

namespace outlayer {

class AppState;
class StyledLabel;
class SymbolButton;

// The row at the bottom of the service list page: the status texts (age of the figures, cards not
// up to date, the refresh status, the last error), each cut to one line, whose full texts a click
// reveals in a popover; then the list/graph toggle, the settings button and the refresh button.
// Follows the state.
class ServiceListFooter final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        // Flips the page's list/graph preference.
        std::function<void()> toggleList;
        std::function<void()> openSettings;
        // Starts a refresh of every card.
        std::function<void()> refresh;
    };

    // The texts of the status column; the optional ones are shown only when present.
    struct Texts {
        std::optional<std::string> asOf;
        std::optional<std::string> staleNotice;
        std::string statusLine;
        std::optional<std::string> lastError;

        friend bool operator==(const Texts&, const Texts&) = default;
    };

    ServiceListFooter(AppState& appState, Actions actions, QWidget* parent = nullptr);

    // The page's preference and whether there are services (the toggle is disabled without).
    void setShowList(bool showList);
    void setHasItems(bool hasItems);

    // The status texts from the state now.
    static Texts textsOf(const AppState& appState);
    const Texts& texts() const { return texts_; }

    QWidget& statusColumn() const { return *column_; }
    RevealSelection& footerExpanded() { return footerExpanded_; }
    SymbolButton& listToggle() const { return *toggle_; }
    SymbolButton& settingsButton() const { return *settings_; }
    SymbolButton& refreshButton() const { return *refresh_; }

private:
    void refreshTexts();
    void refreshButtons();

    AppState& appState_;
    Actions actions_;
    bool showList_ = false;
    bool hasItems_ = false;
    Texts texts_;
    RevealSelection footerExpanded_;
    QWidget* column_;
    StyledLabel* asOf_;
    StyledLabel* stale_;
    StyledLabel* status_;
    StyledLabel* error_;
    SymbolButton* toggle_;
    SymbolButton* settings_;
    SymbolButton* refresh_;
};

}  // namespace outlayer
